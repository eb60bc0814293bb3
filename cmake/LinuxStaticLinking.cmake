# The Linux plug-ins and programs need no shared library beyond what every desktop Linux carries
# under a stable name (the C library, FreeType, ALSA for the standalone application, and the X11
# libraries JUCE opens at run time): libpng, libjpeg, zlib, FLAC, Ogg Vorbis, libstdc++ and libgcc
# are linked in, so that neither a distribution's other versions nor another plug-in's or the host's
# copies can clash with ours.
#
# QUORVELLE_LINUX_DEPS names the folder scripts/linux-deps builds zlib, libpng, libjpeg and libogg
# into with -fPIC (Debian's static builds of them are not position-independent); FLAC and Vorbis are
# Debian's own static libraries. Without it (the checked builds) the system's shared libraries are
# linked as before.

set (QUORVELLE_LINUX_DEPS "" CACHE PATH "Static libraries built by scripts/linux-deps, linked into the deliverables")

function (quorvelle_static_import name file)
    if (NOT EXISTS "${file}")
        message (FATAL_ERROR "${file} is missing: run scripts/linux-deps ${QUORVELLE_LINUX_DEPS}")
    endif()
    add_library (${name} STATIC IMPORTED)
    set_target_properties (${name} PROPERTIES IMPORTED_LOCATION "${file}" INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

# Sets QUORVELLE_AUDIO_CODECS to what links FLAC and Ogg Vorbis.
macro (quorvelle_find_audio_codecs)
    if (QUORVELLE_LINUX_DEPS)
        set (debianLibs "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
        quorvelle_static_import (quorvelle_static_ogg "${QUORVELLE_LINUX_DEPS}/lib/libogg.a")
        quorvelle_static_import (quorvelle_static_flac "${debianLibs}/libFLAC.a" quorvelle_static_ogg m)
        quorvelle_static_import (quorvelle_static_vorbis "${debianLibs}/libvorbis.a" quorvelle_static_ogg m)
        quorvelle_static_import (quorvelle_static_vorbisenc "${debianLibs}/libvorbisenc.a" quorvelle_static_vorbis)
        quorvelle_static_import (quorvelle_static_vorbisfile "${debianLibs}/libvorbisfile.a" quorvelle_static_vorbis)
        set (QUORVELLE_AUDIO_CODECS quorvelle_static_vorbisfile quorvelle_static_vorbisenc quorvelle_static_flac)
    else()
        pkg_check_modules (AUDIO_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
        set (QUORVELLE_AUDIO_CODECS PkgConfig::AUDIO_CODECS)
    endif()
endmacro()

# Points the image libraries JUCE links to every plug-in and program (found through pkg-config when
# JUCE was loaded) at the static ones. The code still compiles against Debian's headers of the same
# source versions, as the other builds do, so that their compiled objects are shared through ccache.
function (quorvelle_static_image_libraries)
    if (NOT QUORVELLE_LINUX_DEPS)
        return()
    endif()
    quorvelle_static_import (quorvelle_static_z "${QUORVELLE_LINUX_DEPS}/lib/libz.a")
    quorvelle_static_import (quorvelle_static_png "${QUORVELLE_LINUX_DEPS}/lib/libpng16.a" quorvelle_static_z m)
    quorvelle_static_import (quorvelle_static_jpeg "${QUORVELLE_LINUX_DEPS}/lib/libjpeg.a")
    set_target_properties (pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES
        INTERFACE_LINK_LIBRARIES "quorvelle_static_png;quorvelle_static_jpeg;quorvelle_static_z")
endfunction()

# The deliverables take the C++ runtime and libgcc in too, and record only the shared libraries
# they use. The runtime's one call that needs a newer C library than 2.35 is routed to a
# replacement (packaging/linux/glibc_compat.c).
function (quorvelle_link_runtime_statically)
    if (NOT QUORVELLE_LINUX_DEPS)
        return()
    endif()
    foreach (target IN LISTS ARGN)
        target_sources (${target} PRIVATE "${PROJECT_SOURCE_DIR}/packaging/linux/glibc_compat.c")
        target_link_options (${target} PRIVATE -static-libstdc++ -static-libgcc
            LINKER:--as-needed LINKER:--wrap=arc4random)
    endforeach()
endfunction()
