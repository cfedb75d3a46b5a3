# The programs carry the parts of the C++ runtime they use: loading and
# relocating the shared libstdc++ would be most of a short run's start-up.
# Sanitizer builds keep the shared runtime, whose allocation functions the
# sanitizers replace.
option(ZARN_EXCHANGE_STATIC_RUNTIME "Link the programs with the C++ runtime built in" ON)

function(zarn_exchange_program target)
    if(ZARN_EXCHANGE_STATIC_RUNTIME AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
