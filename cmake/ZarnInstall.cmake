# Install rules: the library, its headers, a CMake package for
# find_package(zarn_exchange CONFIG) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZARN_EXCHANGE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/zarn_exchange")

install(TARGETS zarn_exchange
    EXPORT zarn_exchange_targets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
    FILE_SET HEADERS DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT zarn_exchange_targets
    NAMESPACE zarn_exchange::
    FILE zarn_exchange-targets.cmake
    DESTINATION "${ZARN_EXCHANGE_CMAKE_DIR}")

configure_package_config_file(
    "${PROJECT_SOURCE_DIR}/cmake/zarn_exchange-config.cmake.in"
    "${PROJECT_BINARY_DIR}/zarn_exchange-config.cmake"
    INSTALL_DESTINATION "${ZARN_EXCHANGE_CMAKE_DIR}")
write_basic_package_version_file(
    "${PROJECT_BINARY_DIR}/zarn_exchange-config-version.cmake"
    COMPATIBILITY SameMinorVersion)
install(FILES
    "${PROJECT_BINARY_DIR}/zarn_exchange-config.cmake"
    "${PROJECT_BINARY_DIR}/zarn_exchange-config-version.cmake"
    DESTINATION "${ZARN_EXCHANGE_CMAKE_DIR}")

# The .pc file names the prefix it is installed under, which `cmake --install
# --prefix` may change after the build: so it is written at install time,
# and pkg-config gives plain paths (-I/usr/local/include, no "pkgconfig/..").
set(ZARN_EXCHANGE_PC_PREFIX "@ZARN_EXCHANGE_PC_PREFIX@")
configure_file("${PROJECT_SOURCE_DIR}/cmake/zarn_exchange.pc.in"
    "${PROJECT_BINARY_DIR}/zarn_exchange.pc.in" @ONLY)
install(CODE "
    set(ZARN_EXCHANGE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/zarn_exchange.pc.in\"
        \"${PROJECT_BINARY_DIR}/zarn_exchange.pc\" @ONLY)")
install(FILES "${PROJECT_BINARY_DIR}/zarn_exchange.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
