// HeapRegion: a fixed block of memory handed out front to back, for the first allocations of a
// run. Blocks are aligned for any fundamental type and never reused; once the region cannot hold
// a block, region_allocate says so and the caller goes to the system's allocator instead. Any
// number of threads may allocate from one region at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kestravon {

struct HeapRegion {
  std::byte* begin = nullptr;  // aligned for std::max_align_t
  std::size_t size = 0;
  std::atomic<std::size_t> used{0};
};

// A block of at least size bytes (a distinct one also for 0) from the region, or nullptr when
// what is left cannot hold it.
[[nodiscard]] inline void* region_allocate(HeapRegion& region, std::size_t size) noexcept {
  constexpr std::size_t alignment = alignof(std::max_align_t);
  if (size > region.size) {
    return nullptr;  // also keeps the rounding below from wrapping
  }
  const std::size_t rounded = size == 0 ? alignment : (size + alignment - 1) & ~(alignment - 1);
  std::size_t used = region.used.load(std::memory_order_relaxed);
  do {
    if (rounded > region.size - used) {
      return nullptr;
    }
    // Relaxed: a block belongs to the one thread whose exchange succeeded, and whoever it hands
    // the block to synchronises with it.
  } while (!region.used.compare_exchange_weak(used, used + rounded, std::memory_order_relaxed));
  return region.begin + used;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic): a heap
}

// Whether block lies in the region: such a block is not the system allocator's to free.
[[nodiscard]] inline bool region_holds(const HeapRegion& region, const void* block) noexcept {
  // As numbers: comparing pointers into different objects with < is unspecified.
  const auto address = reinterpret_cast<std::uintptr_t>(block);       // NOLINT(*-reinterpret-cast)
  const auto begin = reinterpret_cast<std::uintptr_t>(region.begin);  // NOLINT(*-reinterpret-cast)
  return address >= begin && address - begin < region.size;
}

}  // namespace kestravon
