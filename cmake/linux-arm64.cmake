# 64-bit ARM Linux (aarch64), cross-built with Debian's g++-aarch64-linux-gnu, tested under
# qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KESTRAVON_TRIPLE aarch64-linux-gnu)
set(KESTRAVON_DEB_ARCH arm64)
set(KESTRAVON_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
