# A plug-in module exports the entry points its hosts look up and nothing else: every further name
# in its dynamic symbol table (embedded data, template instances, library code) could be bound by,
# or bind to, another module loaded in the same host process.
#
# ELF platforms take the list from a linker version script. On Windows only the functions declared
# for export are exported, which JUCE's wrappers already limit to their entry points.

function (quorvelle_export_only target versionScript)
    if (CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES ".*BSD")
        target_link_options (${target} PRIVATE "LINKER:--version-script=${versionScript}")
        set_property (TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${versionScript}")
    endif()
endfunction()
