# Cross-builds a Windows console program with Debian's MinGW-w64 for the processor of the GNU triple
# KESTRAVON_GNU_TRIPLE (the presets set it from targets.toml), and runs what it builds under Wine.
#
# The posix thread model compiler is the one with std::shared_mutex; the default win32 one lacks it.
# Everything is linked statically, so an .exe needs no MinGW runtime DLL beside it.
if(NOT KESTRAVON_GNU_TRIPLE)
  message(FATAL_ERROR "cmake/mingw-w64.cmake needs KESTRAVON_GNU_TRIPLE: configure with a preset")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRAVON_GNU_TRIPLE)

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${KESTRAVON_GNU_TRIPLE}")
set(mingw ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)

set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The optimised program is linked without symbols, so that the zip holds the very program the tests
# ran and the checks read: stripped as it is packaged, it would also get a time stamp.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Wine with a prefix of the build's own, so runs are quiet and repeatable, reached through a script in
# the build folder that names the prefix: CTest starts tests from several folders of the build.
set(wine_run ${CMAKE_BINARY_DIR}/wine-run)
file(WRITE ${wine_run}
  "#!/bin/sh\nWINEPREFIX='${CMAKE_BINARY_DIR}/wineprefix' exec '${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh' \"$@\"\n")
file(CHMOD ${wine_run} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run})
