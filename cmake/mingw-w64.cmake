# Cross-compiling for Windows with Debian's MinGW-w64 compilers (the -posix thread
# model, which Qt's threads need). OKUN_MINGW_ARCH picks x86_64 (default) or i686.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT OKUN_MINGW_ARCH)
    set(OKUN_MINGW_ARCH "$ENV{OKUN_MINGW_ARCH}")
endif()
if(NOT OKUN_MINGW_ARCH)
    set(OKUN_MINGW_ARCH x86_64)
endif()
# Forwarded to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OKUN_MINGW_ARCH OKUN_MINGW_EXTRA_ROOTS)
set(CMAKE_SYSTEM_PROCESSOR ${OKUN_MINGW_ARCH})
set(OKUN_MINGW_TRIPLE ${OKUN_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${OKUN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OKUN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OKUN_MINGW_TRIPLE}-windres)

# Libraries, headers and CMake packages come from the MinGW sysroot and from the
# prefixes given in OKUN_MINGW_EXTRA_ROOTS (the Windows Qt, GoogleTest); programs
# (moc, rcc, uic) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${OKUN_MINGW_TRIPLE} ${OKUN_MINGW_EXTRA_ROOTS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
