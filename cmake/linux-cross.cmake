# Shared part of the cross-built Linux targets: Debian's cross compiler for KESTRAVON_TRIPLE, every
# executable linked statically (the program, and the tests too, so that they need no target
# libraries at run time), and the tests run under qemu's user-mode emulator KESTRAVON_QEMU.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KESTRAVON_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESTRAVON_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRAVON_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KESTRAVON_QEMU_PATH ${KESTRAVON_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRAVON_QEMU_PATH})
