# zarn_debian_changelog(MARKDOWN OUTPUT NAME VERSION CONTACT): CHANGELOG.md's
# releases as a Debian changelog of the source NAME, each entry signed by
# CONTACT. A release is
#   ## VERSION - YYYY-MM-DD HH:MM UTC
# followed by items that start with "- " and go on indented by two; another
# "## " section (Unreleased) is left out. Debian wants each entry later than
# the one below it, so the time tells releases of one day apart. The newest
# release must be VERSION: a version raised without its entry stops here.
#
# As a script: cmake -DMARKDOWN=... -DOUTPUT=... -DNAME=... -DVERSION=...
#   -DCONTACT=... -P ZarnDebianChangelog.cmake
# Ends the entry of the release being read, which must hold an item.
macro(zarn_close_release)
    if(signature)
        if(items EQUAL 0)
            message(FATAL_ERROR "${markdown}: release ${release} lists no change")
        endif()
        string(APPEND text "\n${signature}\n")
        set(signature "")
    endif()
endmacro()

function(zarn_debian_changelog markdown output name version contact)
    file(STRINGS "${markdown}" lines ENCODING UTF-8)
    set(text "")
    set(signature "")
    set(newest "")
    set(later_time "")
    set(number 0)
    foreach(line IN LISTS lines)
        math(EXPR number "${number} + 1")
        set(place "${markdown}:${number}")
        if(line MATCHES "^## ([0-9][^ ]*) - ([0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+) UTC$")
            set(heading_release "${CMAKE_MATCH_1}")
            set(when "${CMAKE_MATCH_2} UTC")
            zarn_close_release()
            set(release "${heading_release}")
            execute_process(COMMAND date -u -d "${when}" "+%s|%a, %d %b %Y %H:%M:%S +0000"
                OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
            if(failed)
                message(FATAL_ERROR "${place}: '${when}' is no date and time")
            endif()
            string(REPLACE "|" ";" stamp "${stamp}")
            list(GET stamp 0 seconds)
            list(GET stamp 1 date)
            if(later_time AND NOT seconds LESS later_time)
                message(FATAL_ERROR "${place}: release ${release} is not older than the one above it")
            endif()
            set(later_time "${seconds}")
            if(newest STREQUAL "")
                set(newest "${release}")
            endif()
            if(NOT text STREQUAL "")
                string(APPEND text "\n")
            endif()
            string(APPEND text "${name} (${release}) unstable; urgency=medium\n\n")
            set(signature " -- ${contact}  ${date}")
            set(items 0)
        elseif(line MATCHES "^## [0-9]")
            message(FATAL_ERROR "${place}: a release's heading is '## VERSION - YYYY-MM-DD HH:MM UTC', not '${line}'")
        elseif(line MATCHES "^## ")
            zarn_close_release()
        elseif(NOT signature OR line STREQUAL "")
            # before the first release, or between items
        elseif(line MATCHES "^- (.+)$")
            string(APPEND text "  * ${CMAKE_MATCH_1}\n")
            math(EXPR items "${items} + 1")
        elseif(line MATCHES "^  ([^ ].*)$" AND items GREATER 0)
            string(APPEND text "    ${CMAKE_MATCH_1}\n")
        else()
            message(FATAL_ERROR "${place}: a release holds items that start with '- ' and go on indented by two, not '${line}'")
        endif()
    endforeach()
    zarn_close_release()
    if(newest STREQUAL "")
        message(FATAL_ERROR "${markdown} has no release")
    endif()
    if(NOT newest STREQUAL version)
        message(FATAL_ERROR "${markdown}: the newest release is ${newest}, not the version ${version}")
    endif()
    file(WRITE "${output}" "${text}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    zarn_debian_changelog("${MARKDOWN}" "${OUTPUT}" "${NAME}" "${VERSION}" "${CONTACT}")
endif()
