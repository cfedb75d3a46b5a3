# Clang 16 in C++23 mode over Debian's libstdc++ 12, whose <expected> Clang 16
# cannot compile: each public header stops the compiler with the one error
# that says what is missing, not one for each declaration that needs it.
#   cmake -DCLANG=clang++-16 -DINCLUDE_DIR=... -DWORK_DIR=... -P check.cmake
# Prints "skipped: ..." (the test's skip) where there is no such compiler or
# its standard library gives std::expected after all.
if(NOT CLANG)
    message("skipped: no clang++-16 to compile the headers with")
    return()
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")
set(probe "${WORK_DIR}/probe.cpp")
file(WRITE "${probe}" "#include <expected>\nstd::expected<int, int> value;\n")
execute_process(COMMAND "${CLANG}" -std=c++2b -fsyntax-only "${probe}"
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
if(probe_result EQUAL 0)
    message("skipped: ${CLANG}'s default standard library gives std::expected")
    return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../headers/compile_each_header.cmake")
each_header_stops_at_one_error(INCLUDE_DIR "${INCLUDE_DIR}" WORK_DIR "${WORK_DIR}"
    EXPECTED "zarn_exchange needs std::expected: use GCC 12\\+, or Clang 16\\+ with -stdlib=libc\\+\\+"
    WITH "${CLANG} -std=c++2b"
    COMMAND "${CLANG}" -std=c++2b "-I${INCLUDE_DIR}")
