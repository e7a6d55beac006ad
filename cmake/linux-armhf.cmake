# 32-bit ARM Linux with hardware floating point (ARMv7, armhf), cross-built with Debian's
# g++-arm-linux-gnueabihf, tested under qemu-arm. size_t is 32 bits here.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KESTRAVON_TRIPLE arm-linux-gnueabihf)
set(KESTRAVON_DEB_ARCH armhf)
set(KESTRAVON_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
