# The tool's layers link one way: building the probe, whose file in the
# renderer's layer includes the command line above it, must fail for that
# include and for nothing else.
#   cmake -DBUILD_DIR=... -P check.cmake
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target zarn_exchange_layering_probe
    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT failed)
    message(FATAL_ERROR "a file of the renderer's layer included the command line:\n${output}")
endif()
# GCC says "cli/command.hpp: No such file", Clang "'cli/command.hpp' file not found".
set(missing "'?( file not found|: No such file)")
if(NOT output MATCHES "cli/command.hpp${missing}" OR output MATCHES "render/plan.hpp${missing}")
    message(FATAL_ERROR "the probe failed for another reason than the include against the layers:\n${output}")
endif()
