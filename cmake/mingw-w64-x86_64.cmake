# Cross-builds a 64-bit Windows console program with Debian's MinGW-w64, and runs what it builds
# under Wine.
#
# The posix thread model compiler is the one with std::shared_mutex; the default win32 one lacks it.
# Everything is linked statically, so an .exe needs no MinGW runtime DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The optimised program is linked without symbols, so that the zip holds the very program the tests
# ran and the checks read: stripped as it is packaged, it would also get a time stamp.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Wine with a prefix of the build's own, so runs are quiet and repeatable.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh")
