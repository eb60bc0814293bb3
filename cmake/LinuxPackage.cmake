# Where each Linux deliverable goes, as install() rules: the one place both packages take their
# files from. `linux_package` (packaging/linux/make-packages) turns them into
#   dist/QuorvelleFree-<version>-linux-<machine>.tar.gz   the files under a prefix (lib/vst3, lib/lv2,
#                                                         lib/clap, bin, share), an install script,
#                                                         README, LICENSE and the third-party notices
#   dist/quorvelle-free_<version>-1_<debian-arch>.deb     the same files under /usr (CPack), with
#                                                         Debian's copyright and changelog
# where the machine is the one built for (x86_64 or aarch64, as JUCE names it in the VST3 bundle's
# Contents folder) and the Debian architecture its name there (amd64 or arm64).
# Components: `runtime` goes into both, `tarball` only into the tarball, `debian` only into the
# Debian package. The generated files come from make-packages, which writes them before installing.

set (QUORVELLE_RELEASE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set (QUORVELLE_PACKAGE_GENERATED "${CMAKE_BINARY_DIR}/package-linux/generated")
set (artefacts "${CMAKE_BINARY_DIR}/QuorvelleFree_artefacts/$<CONFIG>")

# Each machine the packages are made for: its Debian architecture and how the README names it.
set (QUORVELLE_PACKAGE_MACHINE "${JUCE_TARGET_ARCHITECTURE}")
if (QUORVELLE_PACKAGE_MACHINE STREQUAL "x86_64")
    set (QUORVELLE_DEBIAN_ARCHITECTURE amd64)
    set (QUORVELLE_MACHINE_DESCRIPTION "64-bit x86")
elseif (QUORVELLE_PACKAGE_MACHINE STREQUAL "aarch64")
    set (QUORVELLE_DEBIAN_ARCHITECTURE arm64)
    set (QUORVELLE_MACHINE_DESCRIPTION "64-bit ARM")
else()
    message (FATAL_ERROR "No Linux package is made for ${QUORVELLE_PACKAGE_MACHINE}")
endif()

# The standalone application is installed under the name people type.
set_target_properties (QuorvelleFree_Standalone PROPERTIES OUTPUT_NAME quorvelle-free)

install (TARGETS QuorvelleFree_VST3 LIBRARY
    DESTINATION lib/vst3/QuorvelleFree.vst3/Contents/${QUORVELLE_PACKAGE_MACHINE}-linux COMPONENT runtime)
install (TARGETS QuorvelleFree_LV2 LIBRARY DESTINATION lib/lv2/QuorvelleFree.lv2 COMPONENT runtime)
install (TARGETS QuorvelleFree_CLAP LIBRARY DESTINATION lib/clap COMPONENT runtime)
install (DIRECTORY "${artefacts}/LV2/QuorvelleFree.lv2/" DESTINATION lib/lv2/QuorvelleFree.lv2
    COMPONENT runtime FILES_MATCHING PATTERN "*.ttl")
install (TARGETS QuorvelleFree_Standalone quorvelle-render RUNTIME DESTINATION bin COMPONENT runtime)
install (FILES "${PROJECT_SOURCE_DIR}/packaging/linux/quorvelle-free.desktop"
    DESTINATION share/applications COMPONENT runtime)
install (FILES "${PROJECT_SOURCE_DIR}/resources/images/Quorvelle_512.png"
    DESTINATION share/icons/hicolor/512x512/apps RENAME quorvelle-free.png COMPONENT runtime)

install (PROGRAMS "${PROJECT_SOURCE_DIR}/packaging/linux/install.sh" DESTINATION . COMPONENT tarball)
install (FILES "${PROJECT_SOURCE_DIR}/LICENSE" "${QUORVELLE_PACKAGE_GENERATED}/README.txt"
    "${QUORVELLE_PACKAGE_GENERATED}/THIRD-PARTY-NOTICES" DESTINATION . COMPONENT tarball)

install (FILES "${QUORVELLE_PACKAGE_GENERATED}/copyright" "${QUORVELLE_PACKAGE_GENERATED}/changelog.Debian.gz"
    "${QUORVELLE_PACKAGE_GENERATED}/THIRD-PARTY-NOTICES.gz"
    DESTINATION share/doc/quorvelle-free COMPONENT debian)
install (FILES "${PROJECT_SOURCE_DIR}/packaging/linux/lintian-overrides"
    DESTINATION share/lintian/overrides RENAME quorvelle-free COMPONENT debian)

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME quorvelle-free)
set (CPACK_PACKAGE_VERSION "${QUORVELLE_RELEASE_VERSION}")
set (CPACK_PACKAGE_VENDOR Brellmark)
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "stereo reverb and space-texture effect (VST3, LV2, CLAP, standalone)")
set (CPACK_PACKAGE_DESCRIPTION "Quorvelle Free is a stereo reverb and space-texture effect with
four algorithm slots (reverbs, a multi-tap echo, shimmers and simple
sources) blended on an X/Y pad. This package holds the VST3, LV2 and
CLAP plug-ins, the standalone application quorvelle-free and the
command-line renderer quorvelle-render.")
set (CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package-linux/deb")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEB_COMPONENT_INSTALL ON)
set (CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set (CPACK_COMPONENTS_ALL runtime debian)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_RELEASE 1)
set (CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORVELLE_DEBIAN_ARCHITECTURE})
set (CPACK_DEBIAN_PACKAGE_MAINTAINER "Brellmark <support@brellmark.example>")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brellmark.example")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set (CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include (CPack)

add_custom_target (linux_package
    COMMAND "${PROJECT_SOURCE_DIR}/packaging/linux/make-packages" "${CMAKE_BINARY_DIR}"
            "${PROJECT_SOURCE_DIR}/dist" "${QUORVELLE_RELEASE_VERSION}" "${QUORVELLE_LINUX_DEPS}"
            "${QUORVELLE_PACKAGE_MACHINE}" "${QUORVELLE_DEBIAN_ARCHITECTURE}" "${QUORVELLE_MACHINE_DESCRIPTION}"
            "$<TARGET_FILE:QuorvelleFree_VST3>" "$<TARGET_FILE:QuorvelleFree_LV2>" "$<TARGET_FILE:QuorvelleFree_CLAP>"
            "$<TARGET_FILE:QuorvelleFree_Standalone>" "$<TARGET_FILE:quorvelle-render>"
    DEPENDS QuorvelleFree_VST3 QuorvelleFree_LV2 QuorvelleFree_CLAP QuorvelleFree_Standalone quorvelle-render
    USES_TERMINAL
    VERBATIM)
