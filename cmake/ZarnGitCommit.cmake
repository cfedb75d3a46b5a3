# Writes OUTPUT, a source file that defines the commit the tool is built
# from: `git rev-parse --short HEAD` of SOURCE_DIR, with "-modified" when
# tracked files differ from it, or empty outside a git checkout. The file is
# rewritten only when the text changes, so that a build relinks only then.
set(commit "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short HEAD
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        set(commit "")
    else()
        execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" diff-index --quiet HEAD --
            RESULT_VARIABLE modified ERROR_QUIET)
        if(modified)
            string(APPEND commit "-modified")
        endif()
    endif()
endif()
set(content "// Written by the build (cmake/ZarnGitCommit.cmake).\nnamespace zarn_exchange::tool {\nextern const char* const GIT_COMMIT;\nconst char* const GIT_COMMIT = \"${commit}\";\n}  // namespace zarn_exchange::tool\n")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
