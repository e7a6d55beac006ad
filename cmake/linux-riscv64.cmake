# 64-bit RISC-V Linux, cross-built with Debian's g++-riscv64-linux-gnu, tested under
# qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(KESTRAVON_TRIPLE riscv64-linux-gnu)
set(KESTRAVON_DEB_ARCH riscv64)
set(KESTRAVON_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
