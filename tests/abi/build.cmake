# Builds the shared library alone from SOURCE_DIR in WORK_DIR, kept from run
# to run, with debug information for abidw (-O2 -g, as Debian builds it) and
# source paths relative to the tree, so that the ABI it gives is the same in
# any clone. CXX is the suite's compiler.
include("${CMAKE_CURRENT_LIST_DIR}/../support/kept_build.cmake")
keep_build("${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG"
        "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=${SOURCE_DIR}/="
        -DZARN_EXCHANGE_WARNINGS_AS_ERRORS=ON -DBUILD_SHARED_LIBS=ON -DZARN_EXCHANGE_INSTALL=OFF
        -DZARN_EXCHANGE_BUILD_TESTS=OFF -DZARN_EXCHANGE_BUILD_TOOLS=OFF
        -DZARN_EXCHANGE_BUILD_EXAMPLES=OFF -DZARN_EXCHANGE_BUILD_PYTHON=OFF
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}" --target zarn_exchange
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
