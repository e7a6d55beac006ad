# A Linux program for another processor, cross-built with Debian's GCC for the GNU triple
# KESTRAVON_GNU_TRIPLE, its tests run under qemu's user-mode emulator KESTRAVON_QEMU (the presets set
# both from targets.toml). Every executable of such a build is linked statically (CMakeLists.txt), so
# that qemu needs none of the target's shared libraries.
if(NOT KESTRAVON_GNU_TRIPLE OR NOT KESTRAVON_QEMU)
  message(FATAL_ERROR "cmake/linux-cross.cmake needs KESTRAVON_GNU_TRIPLE and KESTRAVON_QEMU: configure with a preset")
endif()
# try_compile projects see the same toolchain.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRAVON_GNU_TRIPLE KESTRAVON_QEMU)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${KESTRAVON_GNU_TRIPLE}")

set(CMAKE_C_COMPILER ${KESTRAVON_GNU_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRAVON_GNU_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAVON_GNU_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KESTRAVON_QEMU_PATH ${KESTRAVON_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVON_QEMU_PATH})
