# The Debian changelog that the packages carry, made from CHANGELOG.md by
# cmake/ZarnDebianChangelog.cmake: the project's CHANGELOG.md converts for
# the project's version, a small one converts to exactly the text Debian's
# format asks for, and each broken one is refused with its reason.
# Usage: cmake -DSOURCE_DIR=... -DVERSION=... -DWORK_DIR=... -P check.cmake
set(converter "${SOURCE_DIR}/cmake/ZarnDebianChangelog.cmake")
set(contact "Maintainers <maintainers@example.org>")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(failures "")

# convert(NAME MARKDOWN VERSION): sets converted (TRUE or FALSE), output (the
# changelog) and refusal (what the converter said).
function(convert name markdown version)
    set(input "${markdown}")
    if(NOT EXISTS "${markdown}")
        set(input "${WORK_DIR}/${name}.md")
        file(WRITE "${input}" "${markdown}")
    endif()
    set(changelog "${WORK_DIR}/${name}.changelog")
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DMARKDOWN=${input}" "-DOUTPUT=${changelog}"
            -DNAME=zarn-exchange "-DVERSION=${version}" "-DCONTACT=${contact}" -P "${converter}"
        RESULT_VARIABLE failed ERROR_VARIABLE errors OUTPUT_QUIET)
    # CMake wraps a message at a space and indents the lines that follow.
    string(REGEX REPLACE "\n +" " " errors "${errors}")
    set(refusal "${errors}" PARENT_SCOPE)
    if(failed)
        set(converted FALSE PARENT_SCOPE)
    else()
        set(converted TRUE PARENT_SCOPE)
        file(READ "${changelog}" text)
        set(output "${text}" PARENT_SCOPE)
    endif()
endfunction()

macro(fail what)
    list(APPEND failures "${what}")
endmacro()

# The project's own: one entry per release, the newest the project's version.
set(changelog_md "${SOURCE_DIR}/CHANGELOG.md")
convert(project "${changelog_md}" "${VERSION}")
if(NOT converted)
    fail("CHANGELOG.md does not convert for version ${VERSION}: ${refusal}")
else()
    file(STRINGS "${changelog_md}" releases REGEX "^## [0-9]")
    string(REGEX MATCHALL "\n -- " signatures "\n${output}")
    list(LENGTH releases release_count)
    list(LENGTH signatures entry_count)
    if(NOT release_count EQUAL entry_count)
        fail("CHANGELOG.md has ${release_count} releases, its Debian changelog ${entry_count} entries")
    endif()
    if(NOT output MATCHES "^zarn-exchange \\(${VERSION}\\) unstable; urgency=medium\n")
        fail("the Debian changelog of CHANGELOG.md does not start with version ${VERSION}")
    endif()
endif()

set(good [[
# Changelog

Words before the first section are left out.

## Unreleased

- not released yet

## 1.1.0 - 2026-12-15 09:30 UTC

- second,
  on two lines
- third

## 1.0.0 - 2026-12-14 10:00 UTC

- first
]])
set(good_debian [[
zarn-exchange (1.1.0) unstable; urgency=medium

  * second,
    on two lines
  * third

 -- Maintainers <maintainers@example.org>  Tue, 15 Dec 2026 09:30:00 +0000

zarn-exchange (1.0.0) unstable; urgency=medium

  * first

 -- Maintainers <maintainers@example.org>  Mon, 14 Dec 2026 10:00:00 +0000
]])
convert(good "${good}" 1.1.0)
if(NOT converted)
    fail("a good changelog is refused: ${refusal}")
elseif(NOT output STREQUAL good_debian)
    fail("a good changelog converts to\n${output}\ninstead of\n${good_debian}")
endif()

# NAME, VERSION, what the refusal says, then the changelog.
set(refused_cases
    "version_without_entry" "1.2.0" "the newest release is 1.1.0, not the version 1.2.0"
    "${good}"
    "entries_of_one_time" "1.1.0" "release 1.0.0 is not older than the one above it"
    "## 1.1.0 - 2026-12-14 10:00 UTC\n\n- b\n\n## 1.0.0 - 2026-12-14 10:00 UTC\n\n- a\n"
    "heading_without_time" "1.0.0" "a release's heading is '## VERSION - YYYY-MM-DD HH:MM UTC', not '## 1.0.0 - 2026-12-14'"
    "## 1.0.0 - 2026-12-14\n\n- a\n"
    "no_such_date" "1.0.0" "'2026-13-40 10:00 UTC' is no date and time"
    "## 1.0.0 - 2026-13-40 10:00 UTC\n\n- a\n"
    "item_without_dash" "1.0.0" "a release holds items that start with '- ' and go on indented by two, not '* a'"
    "## 1.0.0 - 2026-12-14 10:00 UTC\n\n* a\n"
    "continuation_without_item" "1.0.0" "indented by two, not"
    "## 1.0.0 - 2026-12-14 10:00 UTC\n\n  a\n"
    "release_without_change" "1.1.0" "release 1.1.0 lists no change"
    "## 1.1.0 - 2026-12-15 10:00 UTC\n\n## 1.0.0 - 2026-12-14 10:00 UTC\n\n- a\n"
    "no_release" "1.0.0" "has no release"
    "# Changelog\n\n## Unreleased\n\n- a\n")
while(refused_cases)
    list(POP_FRONT refused_cases name version reason markdown)
    string(REPLACE "\\n" "\n" markdown "${markdown}")
    convert(${name} "${markdown}" ${version})
    if(converted)
        fail("${name}: converted, expected refused with \"${reason}\"")
    else()
        string(FIND "${refusal}" "${reason}" at)
        if(at EQUAL -1)
            fail("${name}: refused with \"${refusal}\", expected \"${reason}\"")
        endif()
    endif()
endwhile()

if(failures)
    list(JOIN failures "\n" failures)
    message(FATAL_ERROR "${failures}")
endif()
