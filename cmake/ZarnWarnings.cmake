# The warning set every target of the project is built with. The flags are
# GCC's and Clang's: a source compiled by another compiler gets none of them,
# and C sources (the start-up yardstick) get the same set as C++ ones.
function(zarn_exchange_warnings target)
    set(flags -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
    set(gcc_like "$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>,$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>>")
    target_compile_options(${target} PRIVATE "$<${gcc_like}:${flags}>")
    if(ZARN_EXCHANGE_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE "$<${gcc_like}:-Werror>")
    endif()
endfunction()
