# JUCE as this project builds it: Debian's modules with the fixes in patches/juce applied.
#
# Each patch is a unified diff against JUCE's modules folder (paths a/<module>/... and
# b/<module>/...), applied in name order with `patch -p1`. Every module that a patch touches is
# copied whole into the build tree and patched there, and JUCE's targets are pointed at the copy:
# its units are compiled from it, and every #include <module/...> of any JUCE build in the project
# finds the copy before Debian's folder. Debian's files stay as they are. A patch that no longer
# applies exactly stops the configure.
#
# A module is copied whole rather than file by file because JUCE's module units reach their files
# through #includes relative to their own folder: a patched file is seen only by the units that sit
# beside it in the same tree.
#
# Call quorvelle_patch_juce right after find_package (JUCE), before any target uses JUCE. It sets
# QUORVELLE_JUCE_PATCHED_DIR, the folder that holds the patched modules.

function (quorvelle_patch_juce patchDir)
    set (patchedDir "${CMAKE_BINARY_DIR}/juce_patched/modules")
    set (QUORVELLE_JUCE_PATCHED_DIR "${patchedDir}" PARENT_SCOPE)

    file (GLOB patches CONFIGURE_DEPENDS "${patchDir}/*.patch")
    list (SORT patches)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    _quorvelle_patched_modules ("${patches}" modules)
    _quorvelle_stage_patched_modules ("${patches}" "${modules}" "${CMAKE_BINARY_DIR}/juce_patched/staging")
    _quorvelle_sync_folder ("${CMAKE_BINARY_DIR}/juce_patched/staging" "${patchedDir}")

    if (modules)
        _quorvelle_point_juce_at ("${patchedDir}" "${modules}")
        list (LENGTH patches count)
        message (STATUS "JUCE: ${count} patch(es) applied to ${modules} in ${patchedDir}")
    endif()
endfunction()

# The modules named by the patches' "+++ b/<module>/<file>" lines. Debian's copies of the patched
# files become configure dependencies: when the package changes, the patches are applied again.
function (_quorvelle_patched_modules patches result)
    set (modules "")

    foreach (patchFile IN LISTS patches)
        file (STRINGS "${patchFile}" targetLines REGEX "^\\+\\+\\+ ")

        if (NOT targetLines)
            message (FATAL_ERROR "JUCE patch ${patchFile} changes no file")
        endif()

        foreach (line IN LISTS targetLines)
            if (NOT line MATCHES "^\\+\\+\\+ b/([^/\t ]+)/([^\t]+)")
                message (FATAL_ERROR "JUCE patch ${patchFile}: '${line}' is not a b/<module>/<file> path")
            endif()

            set (module "${CMAKE_MATCH_1}")
            set (original "${JUCE_MODULES_DIR}/${module}/${CMAKE_MATCH_2}")

            if (NOT IS_DIRECTORY "${JUCE_MODULES_DIR}/${module}")
                message (FATAL_ERROR "JUCE patch ${patchFile}: no module ${module} in ${JUCE_MODULES_DIR}")
            endif()

            if (EXISTS "${original}")
                set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
            endif()

            list (APPEND modules "${module}")
        endforeach()
    endforeach()

    list (REMOVE_DUPLICATES modules)
    set (${result} "${modules}" PARENT_SCOPE)
endfunction()

# A fresh copy of the modules in `staging`, with every patch applied in order.
function (_quorvelle_stage_patched_modules patches modules staging)
    file (REMOVE_RECURSE "${staging}")
    file (MAKE_DIRECTORY "${staging}")

    if (NOT patches)
        return()
    endif()

    find_program (QUORVELLE_PATCH_PROGRAM patch)
    if (NOT QUORVELLE_PATCH_PROGRAM)
        message (FATAL_ERROR "The JUCE patches need the program `patch`")
    endif()

    foreach (module IN LISTS modules)
        file (COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${staging}")
    endforeach()

    foreach (patchFile IN LISTS patches)
        # No fuzz, no reversed or already-applied patches, no questions: a patch applies as written
        # or the configure stops.
        execute_process (
            COMMAND "${QUORVELLE_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- --input "${patchFile}"
            WORKING_DIRECTORY "${staging}"
            RESULT_VARIABLE status
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if (NOT status EQUAL 0)
            message (FATAL_ERROR "JUCE patch ${patchFile} does not apply to ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()
endfunction()

# Makes `destination` hold exactly the files of `source`, rewriting only the files that differ, so
# that a configure rebuilds only what a changed patch changed.
function (_quorvelle_sync_folder source destination)
    file (GLOB_RECURSE wanted LIST_DIRECTORIES FALSE RELATIVE "${source}" "${source}/*")
    file (GLOB_RECURSE present LIST_DIRECTORIES FALSE RELATIVE "${destination}" "${destination}/*")

    foreach (file IN LISTS present)
        if (NOT file IN_LIST wanted)
            file (REMOVE "${destination}/${file}")
        endif()
    endforeach()

    file (GLOB folders LIST_DIRECTORIES TRUE RELATIVE "${destination}" "${destination}/*")
    foreach (folder IN LISTS folders)
        if (NOT IS_DIRECTORY "${source}/${folder}")
            file (REMOVE_RECURSE "${destination}/${folder}")
        endif()
    endforeach()

    foreach (file IN LISTS wanted)
        get_filename_component (folder "${destination}/${file}" DIRECTORY)
        file (MAKE_DIRECTORY "${folder}")
        file (COPY_FILE "${source}/${file}" "${destination}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
endfunction()

# Points JUCE's targets at the patched copies of `modules`: the units and module paths they carry,
# and, for every module, an include path that finds a patched module before Debian's.
function (_quorvelle_point_juce_at patchedDir modules)
    get_property (targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    list (FILTER targets INCLUDE REGEX "^juce_")

    foreach (target IN LISTS targets)
        get_target_property (type ${target} TYPE)
        if (NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()

        foreach (property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES
                          INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)
            get_target_property (value ${target} ${property})
            if (NOT value)
                continue()
            endif()

            set (redirected "")

            foreach (entry IN LISTS value)
                foreach (module IN LISTS modules)
                    string (REPLACE "${JUCE_MODULES_DIR}/${module}/" "${patchedDir}/${module}/" entry "${entry}")
                endforeach()

                if (entry STREQUAL JUCE_MODULES_DIR AND property STREQUAL "INTERFACE_INCLUDE_DIRECTORIES")
                    list (APPEND redirected "${patchedDir}")
                endif()

                list (APPEND redirected "${entry}")
            endforeach()

            set_target_properties (${target} PROPERTIES ${property} "${redirected}")
        endforeach()

        if (target IN_LIST modules)
            set_target_properties (${target} PROPERTIES INTERFACE_JUCE_MODULE_PATH "${patchedDir}")
        endif()
    endforeach()
endfunction()
