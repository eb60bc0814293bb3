# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers, posix thread model (the
# unsuffixed compiler names point to the win32 model, which lacks std::thread and std::mutex).

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (mingwTriple x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${mingwTriple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${mingwTriple}-g++-posix)
set (CMAKE_RC_COMPILER ${mingwTriple}-windres)
set (CMAKE_AR ${mingwTriple}-gcc-ar-posix)
set (CMAKE_RANLIB ${mingwTriple}-gcc-ranlib-posix)

# Libraries and headers for the target only (the compilers' own, and those cross-built into the
# folder QUORVELLE_WINDOWS_DEPS names); programs (Python, the host's juceaide) from the host.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUORVELLE_WINDOWS_DEPS)
set (CMAKE_FIND_ROOT_PATH /usr/${mingwTriple} ${QUORVELLE_WINDOWS_DEPS})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Every deliverable links the compiler's runtime statically: a module or program imports nothing
# but Windows' own DLLs.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
