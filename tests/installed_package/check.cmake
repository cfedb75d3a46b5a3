# Installs the library into a scratch prefix, then builds and runs the README
# example against it: once as a CMake package, once with pkg-config.
#
# What is installed is either
#   BUILD_DIR   the project's own build: the library (shared when SHARED is
#               true) and the tool, which must run from the prefix too; or
#   SOURCE_DIR  the source configured anew as a shared library alone
#               (BUILD_SHARED_LIBS=ON, no tests, tools or examples), built
#               with BUILD_TYPE and WARNINGS_AS_ERRORS and installed; both
#               consumers must then load that library from the prefix.
# VERSION is the project's, which names the shared library's soname.
# CXX_FLAGS are the build's own flags, which a sanitized library needs at the
# consumer's link too.
# Everything starts afresh but the library's own build from SOURCE_DIR,
# which is kept from run to run and rebuilt where the sources changed.
include("${CMAKE_CURRENT_LIST_DIR}/../support/kept_build.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../headers/compile_each_header.cmake")
keep_build("${WORK_DIR}/library")
file(GLOB old_entries "${WORK_DIR}/*")
list(REMOVE_ITEM old_entries "${WORK_DIR}/library")
if(old_entries)
    file(REMOVE_RECURSE ${old_entries})
endif()
set(prefix "${WORK_DIR}/prefix")
string(REGEX MATCH "^[0-9]+\\.[0-9]+" major_minor "${VERSION}")
set(soname "libzarn_exchange.so.${major_minor}")

if(DEFINED SOURCE_DIR)
    set(shared TRUE)
    set(BUILD_DIR "${WORK_DIR}/library")
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -G Ninja
            "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
            "-DZARN_EXCHANGE_WARNINGS_AS_ERRORS=${WARNINGS_AS_ERRORS}"
            -DBUILD_SHARED_LIBS=ON -DZARN_EXCHANGE_INSTALL=ON
            -DZARN_EXCHANGE_BUILD_TESTS=OFF -DZARN_EXCHANGE_BUILD_TOOLS=OFF -DZARN_EXCHANGE_BUILD_EXAMPLES=OFF
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" COMMAND_ERROR_IS_FATAL ANY)
else()
    set(shared "${SHARED}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)

file(GLOB_RECURSE pc_files "${prefix}/*/zarn_exchange.pc")
if(NOT pc_files)
    message(FATAL_ERROR "no zarn_exchange.pc installed under ${prefix}")
endif()
list(GET pc_files 0 pc_file)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
get_filename_component(libdir "${pc_dir}" DIRECTORY)

# The library files the prefix must hold, and those it must not: a shared
# library with its soname link and its development link, or the archive.
if(shared)
    set(expected "libzarn_exchange.so;${soname};libzarn_exchange.so.${VERSION}")
    set(unexpected "libzarn_exchange.a")
else()
    set(expected "libzarn_exchange.a")
    set(unexpected "libzarn_exchange.so")
endif()
foreach(name IN LISTS expected)
    if(NOT EXISTS "${libdir}/${name}")
        message(FATAL_ERROR "${libdir}/${name} was not installed")
    endif()
endforeach()
if(EXISTS "${libdir}/${unexpected}")
    message(FATAL_ERROR "${libdir}/${unexpected} was installed")
endif()

# The shared libraries that a binary names in its dynamic section.
function(needed_libraries binary out)
    execute_process(COMMAND readelf -d "${binary}"
        OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[([^]\n]+)\\]" lines "${dynamic}")
    set(names "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" name "${line}")
        list(APPEND names "${name}")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

if(shared)
    execute_process(COMMAND readelf -d "${libdir}/libzarn_exchange.so.${VERSION}"
        OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
    if(NOT dynamic MATCHES "\\(SONAME\\)[^\n]*\\[${soname}\\]")
        message(FATAL_ERROR "the installed library's soname is not ${soname}:\n${dynamic}")
    endif()
    file(REAL_PATH "${libdir}/${soname}" installed_library)
endif()

# Runs a consumer (with `environment`, a list of NAME=VALUE), then checks
# which zarn_exchange library it uses: in a shared install, the library's
# soname, found by the loader in the prefix; in a static one, none.
function(check_consumer consumer environment)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${consumer}"
        COMMAND_ERROR_IS_FATAL ANY)
    needed_libraries("${consumer}" needed)
    list(FILTER needed INCLUDE REGEX "^libzarn_exchange")
    if(NOT shared)
        if(needed)
            message(FATAL_ERROR "${consumer} needs ${needed}, but the installed library is static")
        endif()
        return()
    endif()
    if(NOT needed STREQUAL soname)
        message(FATAL_ERROR "${consumer} needs \"${needed}\" instead of ${soname}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} ldd "${consumer}"
        OUTPUT_VARIABLE loaded COMMAND_ERROR_IS_FATAL ANY)
    if(NOT loaded MATCHES "${soname} => ([^ \n]+)")
        message(FATAL_ERROR "the loader finds no ${soname} for ${consumer}:\n${loaded}")
    endif()
    file(REAL_PATH "${CMAKE_MATCH_1}" found)
    if(NOT found STREQUAL installed_library)
        message(FATAL_ERROR "${consumer} loads ${found} instead of ${installed_library}")
    endif()
endfunction()

# As a CMake package; the imported library's location gives the consumer its
# run path.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CONSUMER_DIR}" -B "${WORK_DIR}/build" -G Ninja
        "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
        "-DEXAMPLE=${EXAMPLE}"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/build" COMMAND_ERROR_IS_FATAL ANY)
check_consumer("${WORK_DIR}/build/consumer" "")

# With pkg-config; a shared library is then found through the library folder
# that the .pc file names.
set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
execute_process(COMMAND pkg-config --cflags --libs zarn_exchange
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
execute_process(COMMAND "${CXX}" ${cxx_flags} "${EXAMPLE}" ${flags} -o "${WORK_DIR}/consumer_pc"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND pkg-config --variable=libdir zarn_exchange
    OUTPUT_VARIABLE pc_libdir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
check_consumer("${WORK_DIR}/consumer_pc" "LD_LIBRARY_PATH=${pc_libdir}")

# The .pc file gives the prefix's folders as plain paths, as a user would
# write them: no "pkgconfig/../..", no "//".
execute_process(COMMAND pkg-config --cflags --libs zarn_exchange
    OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(FIND " ${pc_flags} " " -I${prefix}/include " at_include)
if(pc_flags MATCHES "/\\.\\.?/|//" OR at_include EQUAL -1 OR NOT pc_libdir STREQUAL libdir)
    message(FATAL_ERROR "pkg-config gives unclean paths for the prefix ${prefix}: ${pc_flags} "
        "(libdir ${pc_libdir})")
endif()

# The C++ guide's program, built as the guide says: with its CMakeLists.txt,
# and with its pkg-config command line; each prints what the guide shows.
file(READ "${GUIDE_EXAMPLE_DIR}/first_plan.cpp.out" guide_output)
function(check_guide_program program environment)
    check_consumer("${program}" "${environment}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${program}"
        OUTPUT_VARIABLE printed COMMAND_ERROR_IS_FATAL ANY)
    if(NOT printed STREQUAL guide_output)
        message(FATAL_ERROR "${program} printed\n${printed}\ninstead of what the C++ guide shows "
            "(${GUIDE_EXAMPLE_DIR}/first_plan.cpp.out):\n${guide_output}")
    endif()
endfunction()
unset(ENV{PKG_CONFIG_PATH})
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${GUIDE_EXAMPLE_DIR}" -B "${WORK_DIR}/guide" -G Ninja
        "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK_DIR}/guide" COMMAND_ERROR_IS_FATAL ANY)
check_guide_program("${WORK_DIR}/guide/first_plan" "")
file(MAKE_DIRECTORY "${WORK_DIR}/guide_pc")
file(COPY "${GUIDE_EXAMPLE_DIR}/first_plan.cpp" DESTINATION "${WORK_DIR}/guide_pc")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${pc_dir}" "CXX=${CXX}"
        "CXXFLAGS=${CXX_FLAGS}" sh "${GUIDE_EXAMPLE_DIR}/build-with-pkg-config.sh"
    WORKING_DIRECTORY "${WORK_DIR}/guide_pc" COMMAND_ERROR_IS_FATAL ANY)
check_guide_program("${WORK_DIR}/guide_pc/first_plan" "LD_LIBRARY_PATH=${pc_libdir}")

# Below C++23 each public header stops the compiler with one error that says
# what is needed, not one for each declaration that needs it.
each_header_stops_at_one_error(INCLUDE_DIR "${prefix}/include" WORK_DIR "${WORK_DIR}/old_standard"
    EXPECTED "zarn_exchange needs C\\+\\+23: compile with -std=c\\+\\+23"
    WITH "${CXX} -std=c++20"
    COMMAND "${CXX}" ${cxx_flags} ${flags} -std=c++20)
