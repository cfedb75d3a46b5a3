# Run by CPack (ZarnPackage.cmake) once the components are installed in its
# staging folder, before it packs them: what Debian's policy asks of every
# package and the install rules do not make. Each package gets
#   usr/share/doc/PACKAGE/copyright      packaging/copyright
#   usr/share/doc/PACKAGE/changelog.gz   CHANGELOG.md's releases, in the
#                                        format of Debian's changelogs
#                                        (ZarnDebianChangelog.cmake)
# and its manual pages are compressed. Files are gzipped with -n, so that a
# package holds no time stamp of the build.

include("${CMAKE_CURRENT_LIST_DIR}/ZarnDebianChangelog.cmake")

function(zarn_gzip file)
    execute_process(COMMAND gzip -9 -n -f "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(work "${CPACK_TEMPORARY_DIRECTORY}/zarn-debian-files")
file(MAKE_DIRECTORY "${work}")
zarn_debian_changelog("${CPACK_ZARN_CHANGELOG}" "${work}/changelog" "${CPACK_PACKAGE_NAME}"
    "${CPACK_PACKAGE_VERSION}" "${CPACK_PACKAGE_CONTACT}")
zarn_gzip("${work}/changelog")
file(READ "${CPACK_ZARN_COPYRIGHT}" copyright)
string(CONFIGURE "${copyright}" copyright @ONLY)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" upper)
    set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
    if(NOT IS_DIRECTORY "${root}")
        message(FATAL_ERROR "component ${component} installed nothing under ${root}")
    endif()
    set(doc "${root}/share/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
    file(MAKE_DIRECTORY "${doc}")
    file(WRITE "${doc}/copyright" "${copyright}")
    file(COPY_FILE "${work}/changelog.gz" "${doc}/changelog.gz")
    file(GLOB_RECURSE manuals "${root}/share/man/*")
    foreach(manual IN LISTS manuals)
        if(NOT manual MATCHES "\\.gz$")
            zarn_gzip("${manual}")
        endif()
    endforeach()
endforeach()

# The site's Sphinx scripts are Debian's own, from libjs-sphinxdoc (which the
# doc package depends on): each one that is the same as Debian's becomes a
# relative link to it, as Debian's packages of Sphinx sites have them.
set(site_scripts "${CPACK_TEMPORARY_DIRECTORY}/doc${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ZARN_DOC_DIR}/_static")
set(sphinx_scripts "/usr/share/javascript/sphinxdoc/1.0")
file(GLOB scripts "${site_scripts}/*.js")
foreach(script IN LISTS scripts)
    get_filename_component(name "${script}" NAME)
    if(EXISTS "${sphinx_scripts}/${name}")
        file(SHA256 "${script}" ours)
        file(SHA256 "${sphinx_scripts}/${name}" debians)
        if(ours STREQUAL debians)
            file(RELATIVE_PATH target "${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_ZARN_DOC_DIR}/_static"
                "${sphinx_scripts}/${name}")
            file(REMOVE "${script}")
            file(CREATE_LINK "${target}" "${script}" SYMBOLIC)
        endif()
    endif()
endforeach()
file(REMOVE_RECURSE "${work}")
