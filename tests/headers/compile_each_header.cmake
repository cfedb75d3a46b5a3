# each_header_stops_at_one_error(INCLUDE_DIR DIR WORK_DIR DIR EXPECTED REGEX
#                                WITH TEXT COMMAND COMPILER ARGUMENT...)
# Each public header under DIR/zarn_exchange, alone in a one-line program,
# must stop COMMAND with one error, whose text matches REGEX: the one that
# says what the compiler lacks, not one for each declaration that needs it.
# WITH names the compiler and its standard in the message of a failure.
function(each_header_stops_at_one_error)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "INCLUDE_DIR;WORK_DIR;EXPECTED;WITH" "COMMAND")
    file(GLOB headers RELATIVE "${arg_INCLUDE_DIR}" "${arg_INCLUDE_DIR}/zarn_exchange/*.hpp")
    if(NOT headers)
        message(FATAL_ERROR "no public headers under ${arg_INCLUDE_DIR}/zarn_exchange")
    endif()
    file(MAKE_DIRECTORY "${arg_WORK_DIR}")
    set(consumer "${arg_WORK_DIR}/consumer.cpp")
    foreach(header IN LISTS headers)
        file(WRITE "${consumer}" "#include <${header}>\nint main() {}\n")
        execute_process(COMMAND ${arg_COMMAND} -fsyntax-only "${consumer}"
            RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
        string(REGEX MATCHALL "error:" error_lines "${errors}${output}")
        list(LENGTH error_lines error_count)
        if(result EQUAL 0 OR NOT error_count EQUAL 1 OR NOT errors MATCHES "${arg_EXPECTED}")
            message(FATAL_ERROR "<${header}> with ${arg_WITH} says (status ${result}):\n${errors}")
        endif()
    endforeach()
endfunction()
