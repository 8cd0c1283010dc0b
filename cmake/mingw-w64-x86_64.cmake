# Cross-compiles for 64-bit Windows with Debian's MinGW-w64. The posix threads variant of the
# compiler is the one whose standard library has std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELLOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELLOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLOR_MINGW_PREFIX}-windres)
set(CMAKE_AR ${VELLOR_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELLOR_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW-w64 tree and from VELLOR_WINDOWS_DEPS, the prefix of
# the cross-built dependencies (scripts/windows.sh: build-windows/deps); programs from the build
# machine.
set(VELLOR_WINDOWS_DEPS "" CACHE PATH "Prefix of the libraries cross-built for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${VELLOR_MINGW_PREFIX} ${VELLOR_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program stands alone: no DLLs of the compiler's runtime beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the cross-built test programs, so gtest_discover_tests and try_run can use them.
find_program(VELLOR_WINE NAMES wine64 wine)
if(VELLOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELLOR_WINE})
endif()

# MinGW-w64 ships zlib both as an import library and as a static one; the static one is meant.
set(ZLIB_USE_STATIC_LIBS ON)
