# What a public header pulls in: decoding words needs no plan assembly, so a
# program that only decodes compiles none of it.
#   cmake -DCXX=g++ "-DCXX_FLAGS=-std=c++23|..." -DINCLUDE_DIR=... -DWORK_DIR=... -P includes.cmake
# CXX_FLAGS is the compiler's flags, separated by "|".
# Each rule: a header, then the headers it must not include, even through
# another.
set(rules
    "decode.hpp|plan.hpp,format.hpp,explain.hpp,topology.hpp")
string(REPLACE "|" ";" cxx_flags "${CXX_FLAGS}")
list(REMOVE_ITEM cxx_flags "")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failed "")
foreach(rule IN LISTS rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(POP_FRONT parts header)
    string(REPLACE "," ";" forbidden "${parts}")
    set(consumer "${WORK_DIR}/consumer.cpp")
    file(WRITE "${consumer}" "#include <zarn_exchange/${header}>\n")
    execute_process(COMMAND "${CXX}" ${cxx_flags} "-I${INCLUDE_DIR}" -M "${consumer}"
        RESULT_VARIABLE result OUTPUT_VARIABLE dependencies ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${header} does not compile on its own:\n${errors}")
    endif()
    foreach(unwanted IN LISTS forbidden)
        if(dependencies MATCHES "/zarn_exchange/${unwanted}")
            string(APPEND failed "  ${header} includes ${unwanted}\n")
        endif()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "public headers include what they must not:\n${failed}")
endif()
