# A documented program prints exactly what its page shows:
#   cmake -DPROGRAM=PATH [-DARGUMENTS=A;B] [-DENVIRONMENT=NAME=VALUE;...] -DEXPECTED=FILE -P prints_as_shown.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ENVIRONMENT} "${PROGRAM}" ${ARGUMENTS}
    OUTPUT_VARIABLE printed ERROR_VARIABLE complaints RESULT_VARIABLE status)
file(READ "${EXPECTED}" expected)
if(NOT status EQUAL 0 OR NOT printed STREQUAL expected)
    message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} exited with ${status} and printed\n${printed}${complaints}\n"
        "instead of what ${EXPECTED} shows:\n${expected}")
endif()
