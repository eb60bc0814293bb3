# `windows_package`: the Windows deliverables, stripped, with a short text on where each goes,
# packed into dist/QuorvelleFree-<version>-windows-x64.zip.

set (packageName "QuorvelleFree-${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}-windows-x64")
set (packageStage "${CMAKE_BINARY_DIR}/package/${packageName}")
set (packageZip "${PROJECT_SOURCE_DIR}/dist/${packageName}.zip")
set (vst3Stage "${packageStage}/QuorvelleFree.vst3/Contents/x86_64-win")

add_custom_target (windows_package
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${packageStage}" "${packageZip}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${vst3Stage}" "${PROJECT_SOURCE_DIR}/dist"
    COMMAND "${CMAKE_STRIP}" -o "${vst3Stage}/QuorvelleFree.vst3" "$<TARGET_FILE:QuorvelleFree_VST3>"
    COMMAND "${CMAKE_STRIP}" -o "${packageStage}/Quorvelle Free.exe" "$<TARGET_FILE:QuorvelleFree_Standalone>"
    COMMAND "${CMAKE_STRIP}" -o "${packageStage}/quorvelle-render.exe" "$<TARGET_FILE:quorvelle-render>"
    COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/resources/windows/README.txt" "${packageStage}/README.txt"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${CMAKE_BINARY_DIR}/package"
            "${CMAKE_COMMAND}" -E tar cf "${packageZip}" --format=zip "${packageName}"
    COMMAND "${CMAKE_COMMAND}" -E echo "Windows package: ${packageZip}"
    DEPENDS QuorvelleFree_VST3 QuorvelleFree_Standalone quorvelle-render
    VERBATIM)
