# The module exports its entry point and nothing else of ours: the library's
# copy inside it and the tool's presentation library it links keep their
# symbols hidden, so that another copy of either in the process (the shared
# library, another module) is never bound to the module's.
#   cmake -DNM=... -DMODULE=... -P exported_symbols.cmake
execute_process(COMMAND "${NM}" -D -C --defined-only "${MODULE}"
    RESULT_VARIABLE failed OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(failed)
    message(FATAL_ERROR "${NM} cannot read ${MODULE}: ${errors}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(ours "")
foreach(line IN LISTS symbols)
    # "ADDRESS TYPE NAME"; std:: templates over our types are libstdc++'s to export.
    if(line MATCHES "^[0-9a-f]+ [A-Za-z] ((typeinfo( name)?|vtable|VTT|guard variable) for )?zarn_exchange::")
        list(APPEND ours "${line}")
    endif()
endforeach()
if(NOT symbols MATCHES " T PyInit__zarn_exchange")
    message(FATAL_ERROR "the module does not export PyInit__zarn_exchange")
endif()
if(ours)
    list(JOIN ours "\n" ours)
    message(FATAL_ERROR "the module exports symbols of the library or the tool:\n${ours}")
endif()
