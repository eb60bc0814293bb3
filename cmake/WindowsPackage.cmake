# The Windows deliverables, stripped, staged once in package/ and shipped two ways:
#   `windows_installer` (part of the build, so that the tests run the installer that ships):
#       package/QuorvelleFree-<version>-windows-x64-setup.exe, made by NSIS from
#       packaging/windows/QuorvelleFree.nsi;
#   `windows_package`: the installer and the staged folder, zipped with a short text on where each
#       file goes, in dist/.

set (packageVersion "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set (packageName "QuorvelleFree-${packageVersion}-windows-x64")
set (packageDir "${CMAKE_BINARY_DIR}/package")
set (packageStage "${packageDir}/${packageName}")
set (packageStamp "${packageDir}/${packageName}.staged")
set (packageZip "${PROJECT_SOURCE_DIR}/dist/${packageName}.zip")
set (installerName "${packageName}-setup.exe")
set (installer "${packageDir}/${installerName}")
set (installerScript "${PROJECT_SOURCE_DIR}/packaging/windows/QuorvelleFree.nsi")
set (vst3Stage "${packageStage}/QuorvelleFree.vst3/Contents/x86_64-win")

find_program (QUORVELLE_MAKENSIS makensis REQUIRED)

add_custom_command (OUTPUT "${packageStamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${packageStage}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${vst3Stage}"
    COMMAND "${CMAKE_STRIP}" -o "${vst3Stage}/QuorvelleFree.vst3" "$<TARGET_FILE:QuorvelleFree_VST3>"
    COMMAND "${CMAKE_STRIP}" -o "${packageStage}/QuorvelleFree.clap" "$<TARGET_FILE:QuorvelleFree_CLAP>"
    COMMAND "${CMAKE_STRIP}" -o "${packageStage}/Quorvelle Free.exe" "$<TARGET_FILE:QuorvelleFree_Standalone>"
    COMMAND "${CMAKE_STRIP}" -o "${packageStage}/quorvelle-render.exe" "$<TARGET_FILE:quorvelle-render>"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/packaging/windows/README.txt" "${packageStage}/README.txt"
    COMMAND "${CMAKE_COMMAND}" -E touch "${packageStamp}"
    DEPENDS QuorvelleFree_VST3 QuorvelleFree_CLAP QuorvelleFree_Standalone quorvelle-render
            "${PROJECT_SOURCE_DIR}/packaging/windows/README.txt"
    VERBATIM)

add_custom_command (OUTPUT "${installer}"
    COMMAND "${QUORVELLE_MAKENSIS}" -V2 -WX
            "-DVERSION=${packageVersion}" "-DVERSION_NUMBERS=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0"
            "-DSTAGE=${packageStage}" "-DSOURCE=${PROJECT_SOURCE_DIR}" "-DOUTFILE=${installer}"
            "${installerScript}"
    DEPENDS "${packageStamp}" "${installerScript}" "${PROJECT_SOURCE_DIR}/LICENSE"
            "${PROJECT_SOURCE_DIR}/resources/windows/Quorvelle.ico"
    VERBATIM)

add_custom_target (windows_installer ALL DEPENDS "${installer}")
set_target_properties (windows_installer PROPERTIES
    QUORVELLE_INSTALLER "${installer}" QUORVELLE_PACKAGE_STAGE "${packageStage}")

add_custom_target (windows_package
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${packageZip}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_SOURCE_DIR}/dist"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${packageDir}"
            "${CMAKE_COMMAND}" -E tar cf "${packageZip}" --format=zip "${packageName}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${installer}" "${PROJECT_SOURCE_DIR}/dist/${installerName}"
    COMMAND "${CMAKE_COMMAND}" -E echo "Windows package: ${packageZip}"
    COMMAND "${CMAKE_COMMAND}" -E echo "Windows installer: ${PROJECT_SOURCE_DIR}/dist/${installerName}"
    DEPENDS windows_installer
    VERBATIM)
