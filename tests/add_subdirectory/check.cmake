# Configures and builds an outside project that takes the library in with
# add_subdirectory and builds the README example against it, then runs the
# example. The library's report, tool, tests and install rules are on by
# default only for the top-level project: here none of them may be there.
# CXX_FLAGS are the build's own flags, which a sanitized library needs at the
# consumer's link too. The build is kept from run to run and rebuilt where
# the sources changed.
include("${CMAKE_CURRENT_LIST_DIR}/../support/kept_build.cmake")
keep_build("${WORK_DIR}")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}" -G Ninja
        "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
        "-DZARN_EXCHANGE_WARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS}"
        "-DZARN_SOURCE_DIR=${SOURCE_DIR}" "-DEXAMPLE=${EXAMPLE}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${WORK_DIR}/consumer" COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target help
    OUTPUT_VARIABLE targets COMMAND_ERROR_IS_FATAL ANY)
if(NOT targets MATCHES "(^|\n)zarn_exchange: ")
    message(FATAL_ERROR "the outside project has no target zarn_exchange:\n${targets}")
endif()
foreach(target IN ITEMS mixed_timing zarn-exchange zarn_exchange_commands zarn_exchange_tests)
    if(targets MATCHES "(^|\n)${target}: ")
        message(FATAL_ERROR "the outside project builds the library's ${target}")
    endif()
endforeach()
file(STRINGS "${WORK_DIR}/CMakeCache.txt" install REGEX "^ZARN_EXCHANGE_INSTALL:")
if(NOT install STREQUAL "ZARN_EXCHANGE_INSTALL:BOOL=OFF")
    message(FATAL_ERROR "the outside project installs the library: ${install}")
endif()
