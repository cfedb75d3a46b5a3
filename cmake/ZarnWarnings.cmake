# The warning set every target of the project is built with: linked PRIVATE
# (as $<BUILD_INTERFACE:...> by an exported target, since it is no part of
# the package). The flags are GCC's and Clang's: a source compiled by another
# compiler gets none of them, and C sources (the start-up yardstick) get the
# same set as C++ ones.
add_library(zarn_exchange_warnings INTERFACE)
set(gcc_like "$<OR:$<COMPILE_LANG_AND_ID:CXX,GNU,Clang,AppleClang>,$<COMPILE_LANG_AND_ID:C,GNU,Clang,AppleClang>>")
target_compile_options(zarn_exchange_warnings INTERFACE
    "$<${gcc_like}:-Wall;-Wextra;-Wpedantic;-Wconversion;-Wsign-conversion;-Wshadow>"
    "$<$<AND:${gcc_like},$<BOOL:${ZARN_EXCHANGE_WARNINGS_AS_ERRORS}>>:-Werror>")
unset(gcc_like)
