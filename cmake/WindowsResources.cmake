# The Windows resources that the plug-in module and the standalone application carry: version
# information, the icon groups IDI_ICON1 and IDI_ICON2, and the manifest (the invoker's execution
# level, common controls 6). They replace the resource script that JUCE generates for its targets,
# whose numbers and contents are JUCE's, not ours.

set (QUORVELLE_COMPANY "Brellmark")
set (QUORVELLE_PRODUCT "Quorvelle Free")
set (QUORVELLE_VERSION "1.2")
set (QUORVELLE_FILE_VERSION_NUMBERS "1,2,0,0")
set (QUORVELLE_ICON_FILE "${PROJECT_SOURCE_DIR}/resources/windows/Quorvelle.ico")
set (QUORVELLE_MANIFEST_FILE "${PROJECT_SOURCE_DIR}/resources/windows/QuorvelleFree.manifest")

function (quorvelle_replace_resources target manifestId fileType)
    # JUCE adds .../JuceLibraryCode/resources.rc to its application targets on Windows.
    get_target_property (sources ${target} SOURCES)
    if (sources)
        list (FILTER sources EXCLUDE REGEX "JuceLibraryCode/resources\\.rc$")
        set_property (TARGET ${target} PROPERTY SOURCES ${sources})
    endif()

    set (QUORVELLE_MANIFEST_ID ${manifestId})
    set (QUORVELLE_FILE_TYPE ${fileType})
    set (script "${CMAKE_CURRENT_BINARY_DIR}/windows-resources/${target}.rc")
    configure_file ("${PROJECT_SOURCE_DIR}/resources/windows/QuorvelleFree.rc.in" "${script}" @ONLY)
    set_source_files_properties ("${script}" PROPERTIES
        OBJECT_DEPENDS "${QUORVELLE_ICON_FILE};${QUORVELLE_MANIFEST_FILE}")
    target_sources (${target} PRIVATE "${script}")
endfunction()

function (quorvelle_add_windows_resources module application)
    quorvelle_replace_resources (${module} 2 VFT_DLL)
    quorvelle_replace_resources (${application} 1 VFT_APP)
endfunction()
