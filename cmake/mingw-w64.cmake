# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The -posix
# compilers are the ones whose C++ library has std::thread (over winpthreads).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DQUILLMOOR_MINGW_PREFIX=<prefix> ...
#
# QUILLMOOR_MINGW_PREFIX holds the libraries built for Windows (see
# scripts/cross-windows); they and the compiler's own are the only ones found.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLMOOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLMOOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLMOOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLMOOR_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUILLMOOR_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUILLMOOR_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again: they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMOOR_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMOOR_MINGW_TRIPLE})
if(QUILLMOOR_MINGW_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${QUILLMOOR_MINGW_PREFIX})
endif()
# Programs run on the build machine; everything linked comes from the roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers from the prefix alone, never from the build machine.
if(QUILLMOOR_MINGW_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} ${QUILLMOOR_MINGW_PREFIX}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()
