#include <cstdlib>

#include "heap.hpp"

namespace kestravon {

void* heap_allocate(std::size_t size) noexcept {
  // malloc(0) may return nullptr, which would read as exhaustion.
  return std::malloc(size == 0 ? 1 : size);  // NOLINT(cppcoreguidelines-*): this is the heap
}

void heap_release(void* block) noexcept {
  std::free(block);  // NOLINT(cppcoreguidelines-*): this is the heap
}

}  // namespace kestravon
