# Install rules: the library, its headers, a CMake package for
# find_package(zarn_exchange CONFIG), a pkg-config file and the schemas of
# the tool's JSON output. Each file belongs
# to a component, which the Debian packages are made of (ZarnPackage.cmake):
# "library" holds what a program needs at run time, "development" what
# building against the library needs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZARN_EXCHANGE_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/zarn_exchange")

install(TARGETS zarn_exchange
    EXPORT zarn_exchange_targets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT library NAMELINK_COMPONENT development
    RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT library
    FILE_SET HEADERS DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
install(EXPORT zarn_exchange_targets
    NAMESPACE zarn_exchange::
    FILE zarn_exchange-targets.cmake
    DESTINATION "${ZARN_EXCHANGE_CMAKE_DIR}"
    COMPONENT development)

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
    DESTINATION "${ZARN_EXCHANGE_CMAKE_DIR}"
    COMPONENT development)

# The .pc file names the prefix it is installed under, which `cmake --install
# --prefix` may change after the build: so it is written at install time,
# and pkg-config gives plain paths (-I/usr/local/include, no "pkgconfig/..").
set(ZARN_EXCHANGE_PC_PREFIX "@ZARN_EXCHANGE_PC_PREFIX@")
configure_file("${PROJECT_SOURCE_DIR}/cmake/zarn_exchange.pc.in"
    "${PROJECT_BINARY_DIR}/zarn_exchange.pc.in" @ONLY)
install(CODE "
    set(ZARN_EXCHANGE_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/zarn_exchange.pc.in\"
        \"${PROJECT_BINARY_DIR}/zarn_exchange.pc\" @ONLY)"
    COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/zarn_exchange.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
    COMPONENT development)

# The JSON Schemas of the tool's JSON output, one per output, go with the
# tool (its package's component): share/zarn-exchange/schemas.
if(ZARN_EXCHANGE_BUILD_TOOLS)
    file(GLOB zarn_exchange_schemas CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/schemas/*.schema.json")
    install(FILES ${zarn_exchange_schemas}
        DESTINATION "${CMAKE_INSTALL_DATADIR}/zarn-exchange/schemas"
        COMPONENT tool)
endif()
