# The warning set every target of the project is built with. The flags are
# GCC's and Clang's: a source compiled by another compiler gets none of them,
# and C sources (the start-up yardstick) get the same set as C++ ones.
set(ZARN_EXCHANGE_WARNING_FLAGS -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)

function(zarn_exchange_warnings target)
    set(gcc_like "$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>,$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>>")
    target_compile_options(${target} PRIVATE "$<${gcc_like}:${ZARN_EXCHANGE_WARNING_FLAGS}>")
    if(ZARN_EXCHANGE_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE "$<${gcc_like}:-Werror>")
    endif()
endfunction()
