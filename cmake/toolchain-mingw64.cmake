# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, the flavour Qt was built
# with: std::thread and std::mutex come from winpthreads).
#
# QUILLPOST_MINGW_PREFIX: the folder scripts/windows-prereqs.sh fills (Qt in qt/, Nettle and GMP
# in crypto/). Given on the command line or in the environment.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLPOST_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLPOST_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLPOST_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLPOST_MINGW_TRIPLET}-windres)

if(NOT QUILLPOST_MINGW_PREFIX AND DEFINED ENV{QUILLPOST_MINGW_PREFIX})
    set(QUILLPOST_MINGW_PREFIX "$ENV{QUILLPOST_MINGW_PREFIX}")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLPOST_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLPOST_MINGW_TRIPLET})
if(QUILLPOST_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUILLPOST_MINGW_PREFIX}/qt ${QUILLPOST_MINGW_PREFIX}/crypto)
    list(APPEND CMAKE_PREFIX_PATH ${QUILLPOST_MINGW_PREFIX}/qt)
    # pkg-config looks only at the Windows libraries, never at the build machine's.
    set(ENV{PKG_CONFIG_LIBDIR} ${QUILLPOST_MINGW_PREFIX}/crypto/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()

# Programs (moc, rcc, uic, pkg-config) are the build machine's; libraries and headers only ever
# the target's. Packages are searched in both: Qt's own config files point the host tools at
# QT_HOST_PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Debian's Qt 6.4.2 host tools, the same version as the cross-built libraries.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
