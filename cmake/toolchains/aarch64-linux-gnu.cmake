# Cross-compiling for 64-bit ARM Linux with Debian's crossbuild-essential-arm64 and the arm64
# libraries of the same archive (dpkg --add-architecture arm64; scripts/dev installs them).

set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (armTriple aarch64-linux-gnu)
set (CMAKE_C_COMPILER ${armTriple}-gcc)
set (CMAKE_CXX_COMPILER ${armTriple}-g++)
set (CMAKE_AR ${armTriple}-gcc-ar)
set (CMAKE_RANLIB ${armTriple}-gcc-ranlib)
set (CMAKE_LIBRARY_ARCHITECTURE ${armTriple})
set (PKG_CONFIG_EXECUTABLE ${armTriple}-pkg-config CACHE FILEPATH "pkg-config for the target")

# Debian's multiarch layout puts the target's libraries beside the build machine's, under
# /usr/lib/aarch64-linux-gnu: search the system for the target's libraries and headers only.
set (CMAKE_FIND_ROOT_PATH /)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Programs built here that the build itself runs (JUCE's LV2 helper, which loads the plug-in to
# write its manifest) and the tests run under user-mode emulation. The emulator finds the target's
# loader and libraries in the multiarch folders by itself; a sysroot given with -L makes qemu 7.2's
# forked children spin when JUCE starts gsettings.
find_program (QUORVELLE_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set (CMAKE_CROSSCOMPILING_EMULATOR "${QUORVELLE_QEMU_AARCH64}")
