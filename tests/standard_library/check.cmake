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

file(GLOB headers RELATIVE "${INCLUDE_DIR}" "${INCLUDE_DIR}/zarn_exchange/*.hpp")
if(NOT headers)
    message(FATAL_ERROR "no public headers under ${INCLUDE_DIR}/zarn_exchange")
endif()
foreach(header IN LISTS headers)
    set(consumer "${WORK_DIR}/consumer.cpp")
    file(WRITE "${consumer}" "#include <${header}>\nint main() {}\n")
    execute_process(COMMAND "${CLANG}" -std=c++2b "-I${INCLUDE_DIR}" -fsyntax-only "${consumer}"
        RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
    string(REGEX MATCHALL "error:" error_lines "${errors}${output}")
    list(LENGTH error_lines error_count)
    if(result EQUAL 0 OR NOT error_count EQUAL 1 OR NOT errors MATCHES
            "zarn_exchange needs std::expected: use GCC 12\\+, or Clang 16\\+ with -stdlib=libc\\+\\+")
        message(FATAL_ERROR "<${header}> with ${CLANG} -std=c++2b says (status ${result}):\n${errors}")
    endif()
endforeach()
