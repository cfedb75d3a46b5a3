# Run by CPack (ZarnPackage.cmake) once the components are installed in its
# staging folder, before it packs them: what Debian's policy asks of every
# package and the install rules do not make. Each package gets
#   usr/share/doc/PACKAGE/copyright      packaging/copyright
#   usr/share/doc/PACKAGE/changelog.gz   CHANGELOG.md's releases, in the
#                                        format of Debian's changelogs
# and its manual pages are compressed. Files are gzipped with -n, so that a
# package holds no time stamp of the build.

# CHANGELOG.md's releases ("## VERSION - YYYY-MM-DD HH:MM UTC", then "- "
# items whose lines go on indented by two) as a Debian changelog, where each
# entry must be later than the one before: the time tells apart releases of
# one day. The newest release must be the version packaged: a version raised
# without its entry stops here.
function(zarn_debian_changelog markdown output)
    file(STRINGS "${markdown}" lines ENCODING UTF-8)
    set(text "")
    set(entry_date "")
    set(newest "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^## ([0-9][^ ]*) - ([0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+) UTC$")
            if(entry_date)
                string(APPEND text "\n -- ${CPACK_PACKAGE_CONTACT}  ${entry_date}\n\n")
            endif()
            if(newest STREQUAL "")
                set(newest "${CMAKE_MATCH_1}")
            endif()
            execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} UTC"
                OUTPUT_VARIABLE entry_date OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
            string(APPEND text "${CPACK_PACKAGE_NAME} (${CMAKE_MATCH_1}) unstable; urgency=medium\n\n")
        elseif(line MATCHES "^## ")
            set(entry_date "")   # a section that is no release (Unreleased)
        elseif(entry_date AND line MATCHES "^- (.*)$")
            string(APPEND text "  * ${CMAKE_MATCH_1}\n")
        elseif(entry_date AND line MATCHES "^  (.*)$")
            string(APPEND text "    ${CMAKE_MATCH_1}\n")
        endif()
    endforeach()
    if(entry_date)
        string(APPEND text "\n -- ${CPACK_PACKAGE_CONTACT}  ${entry_date}\n")
    endif()
    if(NOT newest STREQUAL CPACK_PACKAGE_VERSION)
        message(FATAL_ERROR "${markdown}: the newest release is '${newest}', "
                            "the packages' version ${CPACK_PACKAGE_VERSION}")
    endif()
    file(WRITE "${output}" "${text}")
endfunction()

function(zarn_gzip file)
    execute_process(COMMAND gzip -9 -n -f "${file}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(work "${CPACK_TEMPORARY_DIRECTORY}/zarn-debian-files")
file(MAKE_DIRECTORY "${work}")
zarn_debian_changelog("${CPACK_ZARN_CHANGELOG}" "${work}/changelog")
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
file(REMOVE_RECURSE "${work}")
