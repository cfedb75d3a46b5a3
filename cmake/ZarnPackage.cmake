# The Debian packages (make package), made by CPack's DEB generator from the
# install components of three build trees:
#   this one            library, development, python: the shared library,
#                       what building against it needs, the Python module
#   ZARN_EXCHANGE_PACKAGE_TOOL_TREE
#                       tool: the tool, its man page and bash completion,
#                       linked with the static library and C++ runtime, as
#                       make install builds it, for its start-up
#   ZARN_EXCHANGE_PACKAGE_EXPLORER_TREE
#                       explorer: the page, built for WebAssembly
#   ZARN_EXCHANGE_PACKAGE_DOCS_TREE
#                       doc: the documentation site, as make docs builds it
# Each component is one package. dpkg-shlibdeps computes the dependencies on
# shared libraries; ZarnDebianFiles.cmake adds what Debian expects of every
# package (copyright, changelog, compressed manuals) before they are packed.
get_target_property(library_type zarn_exchange TYPE)
if(NOT library_type STREQUAL "SHARED_LIBRARY")
    message(FATAL_ERROR "the packages hold the shared library: configure with BUILD_SHARED_LIBS=ON")
endif()
if(NOT TARGET _zarn_exchange)
    message(FATAL_ERROR "the packages hold the Python module: configure with ZARN_EXCHANGE_BUILD_PYTHON=ON")
endif()
# GNUInstallDirs gives Debian's multiarch library folder under /usr alone.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "Debian packages install under /usr: configure with CMAKE_INSTALL_PREFIX=/usr")
endif()
foreach(tree IN ITEMS TOOL EXPLORER DOCS)
    if(NOT EXISTS "${ZARN_EXCHANGE_PACKAGE_${tree}_TREE}/cmake_install.cmake")
        message(FATAL_ERROR "ZARN_EXCHANGE_PACKAGE_${tree}_TREE names no configured build tree: "
                            "'${ZARN_EXCHANGE_PACKAGE_${tree}_TREE}'")
    endif()
endforeach()

# Debian's names: no underscores, and the runtime package is named by the
# soname (libzarn_exchange.so.0.3 is libzarn-exchange0.3), with a hyphen
# before the version when the name ends in a digit.
string(REPLACE "_" "-" debian_name "${PROJECT_NAME}")
get_target_property(soversion zarn_exchange SOVERSION)
if(debian_name MATCHES "[0-9]$")
    set(library_package "lib${debian_name}-${soversion}")
else()
    set(library_package "lib${debian_name}${soversion}")
endif()
set(python_package "python3-${debian_name}")
# The module is built for this python3 alone (its file name carries the
# version, cpython-311 say), so the package takes that version and no other.
find_package(Python 3.9 REQUIRED COMPONENTS Interpreter)
set(python_version "${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}")
math(EXPR python_next_minor "${Python_VERSION_MINOR} + 1")
set(python_dir "${CMAKE_INSTALL_PREFIX}/${ZARN_EXCHANGE_PYTHON_INSTALL_DIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${debian_name}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "zarn-exchange maintainers <maintainers@users.noreply.c-seed-6c844775.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
# Each tree's entry names a list, CPACK_COMPONENTS_<NAME>, of the components
# taken from it.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};library_tree;/"
    "${ZARN_EXCHANGE_PACKAGE_TOOL_TREE};${PROJECT_NAME};tool_tree;/"
    "${ZARN_EXCHANGE_PACKAGE_EXPLORER_TREE};${PROJECT_NAME};explorer_tree;/"
    "${ZARN_EXCHANGE_PACKAGE_DOCS_TREE};${PROJECT_NAME};docs_tree;/")
set(CPACK_COMPONENTS_LIBRARY_TREE library development python)
set(CPACK_COMPONENTS_TOOL_TREE tool)
set(CPACK_COMPONENTS_EXPLORER_TREE explorer)
set(CPACK_COMPONENTS_DOCS_TREE doc)
set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_LIBRARY_TREE} ${CPACK_COMPONENTS_TOOL_TREE}
    ${CPACK_COMPONENTS_EXPLORER_TREE} ${CPACK_COMPONENTS_DOCS_TREE})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shlibs file of every package with a library that has a soname (the
# Python module has none), for dpkg-shlibdeps of the programs built on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A patch release keeps the binary interface (docs/compatibility.md).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Each package's description gives its own synopsis; CPack would put this
# summary above each of them.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/ZarnDebianFiles.cmake")
# What that script reads.
set(CPACK_ZARN_CHANGELOG "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
set(CPACK_ZARN_COPYRIGHT "${PROJECT_SOURCE_DIR}/packaging/copyright")

# Each package's synopsis is "${synopsis}: what it holds".
set(synopsis "Zarn exchange planner")
set(about
    "zarn-exchange turns a request to send a count of 32-bit words from one"
    "logical tile of a Zarn tile processor to another into two rows of"
    "instruction words, for the sending tile and for the receiving tile,"
    "with delays set from where the two tiles sit on the K410 layout.")
string(JOIN "\n" about ${about})

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME "${library_package}")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# CPack would call ldconfig from postinst and postrm; Debian has a trigger
# for that. CPack writes neither script when the list names one, and skips
# a named file that does not exist.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/library/triggers"
    "${PROJECT_BINARY_DIR}/package/no-script/postinst"
    "${PROJECT_BINARY_DIR}/package/no-script/postrm")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "${synopsis}: shared library\n${about}\n\nThis package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME "lib${debian_name}-dev")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${library_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "${synopsis}: development files\n${about}\n\nThis package holds the C++23 headers, the CMake package for\nfind_package(zarn_exchange CONFIG) and the pkg-config file.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME "${debian_name}")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "${synopsis}: command-line tool\n${about}\n\nThis package holds the tool zarn-exchange, its manual page and its bash\ncompletion.")

set(CPACK_DEBIAN_EXPLORER_PACKAGE_NAME "${debian_name}-explorer")
set(CPACK_DEBIAN_EXPLORER_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_EXPLORER_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_EXPLORER_PACKAGE_SUGGESTS "www-browser")
set(CPACK_DEBIAN_EXPLORER_DESCRIPTION
    "${synopsis}: explorer page\n${about}\n\nThis package holds the explorer page, one HTML file that plans in\nWebAssembly and opens in a browser from disk.")

set(CPACK_DEBIAN_DOC_PACKAGE_NAME "${debian_name}-doc")
set(CPACK_DEBIAN_DOC_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_DOC_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DOC_PACKAGE_DEPENDS "libjs-sphinxdoc (>= 5.3)")
# Where the docs tree installs the site, as it was configured
# (ZarnDebianFiles.cmake links its scripts to Debian's).
load_cache("${ZARN_EXCHANGE_PACKAGE_DOCS_TREE}" READ_WITH_PREFIX docs_tree_ ZARN_EXCHANGE_DOC_DIR)
set(CPACK_ZARN_DOC_DIR "${docs_tree_ZARN_EXCHANGE_DOC_DIR}")
set(CPACK_DEBIAN_DOC_DESCRIPTION
    "${synopsis}: documentation\n${about}\n\nThis package holds the documentation site: guides from C++, Python and the\nshell, the tile coordinates, the C++ and Python references, each command's\nhelp and the JSON schemas, in /usr/share/doc/zarn-exchange/html.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME "${python_package}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${python_version}~), python3 (<< ${Python_VERSION_MAJOR}.${python_next_minor}), python3-numpy")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "${synopsis}: Python 3 module\n${about}\n\nThis package holds the module zarn_exchange for Debian's python3, with\nits stubs, and bulk planning into numpy arrays.")
set(python_scripts "${PROJECT_BINARY_DIR}/package/python")
set(package "${python_package}")
foreach(script IN ITEMS postinst prerm)
    configure_file("${PROJECT_SOURCE_DIR}/packaging/python/${script}.in" "${python_scripts}/${script}" @ONLY)
endforeach()
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA "${python_scripts}/postinst" "${python_scripts}/prerm")

include(CPack)
