# Installs the built library into a scratch prefix, then builds and runs the
# README example against it: once as a CMake package, once with pkg-config;
# and runs the installed tool. CXX_FLAGS are the build's own flags, which a
# sanitized library needs at the consumer's link too.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build" -G Ninja
        "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
        "-DEXAMPLE=${EXAMPLE}"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${WORK_DIR}/build/consumer" COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE pc_files "${prefix}/*/zarn_exchange.pc")
if(NOT pc_files)
    message(FATAL_ERROR "no zarn_exchange.pc installed under ${prefix}")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
execute_process(COMMAND pkg-config --cflags --libs zarn_exchange
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
execute_process(COMMAND "${CXX}" ${cxx_flags} "${EXAMPLE}" ${flags} -o "${WORK_DIR}/consumer_pc"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${WORK_DIR}/consumer_pc" COMMAND_ERROR_IS_FATAL ANY)

# The command-line tool is installed with the library and runs from there.
execute_process(COMMAND "${prefix}/bin/zarn-exchange" plan 0 1 53
    OUTPUT_VARIABLE tool_output COMMAND_ERROR_IS_FATAL ANY)
if(NOT tool_output MATCHES "^0\\(0\\)->1\\(2\\) sender=\\[41800003, 40a0008b, 7e800001, 43a00000")
    message(FATAL_ERROR "the installed zarn-exchange printed: ${tool_output}")
endif()
