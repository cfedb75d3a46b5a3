# keep_build(DIR): a build folder that a check keeps from run to run, so that
# an unchanged source builds nothing again; removed when it was configured
# somewhere else (the build tree moved), which CMake would refuse.
function(keep_build dir)
    if(EXISTS "${dir}/CMakeCache.txt")
        file(STRINGS "${dir}/CMakeCache.txt" cache_dir REGEX "^CMAKE_CACHEFILE_DIR:")
        if(NOT cache_dir STREQUAL "CMAKE_CACHEFILE_DIR:INTERNAL=${dir}")
            file(REMOVE_RECURSE "${dir}")
        endif()
    endif()
endfunction()
