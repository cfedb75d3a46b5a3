# The programs carry the parts of the C++ runtime they use: loading and
# relocating the shared libstdc++ would be most of a short run's start-up.
# Sanitizer builds keep the shared runtime, whose allocation functions the
# sanitizers replace. So does a build of the shared library, which itself
# needs the shared libstdc++: a program with a second runtime built in would
# have two copies of the runtime's state (exception handling, the heap's
# new/delete pairing, iostreams) in one process.
option(ZARN_EXCHANGE_STATIC_RUNTIME "Link the programs with the C++ runtime built in" ON)

function(zarn_exchange_program target)
    get_target_property(library_type zarn_exchange TYPE)
    if(library_type STREQUAL "SHARED_LIBRARY")
        # Installed in bin/, a program finds the library in the lib/ beside it,
        # wherever the prefix is.
        file(RELATIVE_PATH bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
        if(APPLE)
            set(origin "@loader_path")
        else()
            set(origin "$ORIGIN")
        endif()
        set_target_properties(${target} PROPERTIES INSTALL_RPATH "${origin}/${bin_to_lib}")
    elseif(ZARN_EXCHANGE_STATIC_RUNTIME AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
endfunction()
