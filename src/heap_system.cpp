#include <array>
#include <cstddef>
#include <cstdlib>

#include "heap.hpp"
#include "heap_region.hpp"

// The first allocations come from a small region inside the program, not from the C library: a
// run makes only a few, and the C library's allocator costs more to set up at its first use than
// the rest of the run (Zig's musl asks for the processor count, then maps and trims 124 KiB).
// The region holds what a run of the program asks for (some 1,900 bytes on x86-64) with a little
// to spare. Once it is spent, every block comes from malloc, so any number of agents still fits.
// Builds that check the heap (AddressSanitizer, and the Debug build valgrind reads) set the
// region's size to 0, so that every block is one they see.
#ifndef KESTRAVON_HEAP_REGION_BYTES
#define KESTRAVON_HEAP_REGION_BYTES 2048  // NOLINT(cppcoreguidelines-macro-usage): a build setting
#endif

namespace kestravon {

namespace {

constexpr std::size_t first_blocks_size = KESTRAVON_HEAP_REGION_BYTES;
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables): this is the heap
alignas(std::max_align_t)
    std::array<std::byte, first_blocks_size == 0 ? 1 : first_blocks_size> first_blocks_bytes;
constinit HeapRegion first_blocks{.begin = first_blocks_bytes.data(), .size = first_blocks_size};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

}  // namespace

void* heap_allocate(std::size_t size) noexcept {
  if (void* block = region_allocate(first_blocks, size)) {
    return block;
  }
  // malloc(0) may return nullptr, which would read as exhaustion.
  return std::malloc(size == 0 ? 1 : size);  // NOLINT(cppcoreguidelines-*): this is the heap
}

void heap_release(void* block) noexcept {
  if (region_holds(first_blocks, block)) {
    return;  // the region's blocks are not reused
  }
  std::free(block);  // NOLINT(cppcoreguidelines-*): this is the heap
}

}  // namespace kestravon
