// The program's global operator new and delete. Every allocation goes through heap_allocate, and
// one that fails ends the process with a diagnostic naming the size asked for: the program has
// nothing to fall back on, and a thrown std::bad_alloc would lose the size.
//
// Over-aligned types are not used by the program, so the align_val_t forms are left to the
// standard library.
#include <cstddef>
#include <new>

#include "fatal.hpp"
#include "heap.hpp"

namespace {

void* allocate_or_fail(std::size_t size) noexcept {
  void* block = kestravon::heap_allocate(size);
  if (block == nullptr) {
    kestravon::fail_out_of_memory(size);
  }
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_fail(size); }
void* operator new[](std::size_t size) { return allocate_or_fail(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return kestravon::heap_allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return kestravon::heap_allocate(size);
}

void operator delete(void* block) noexcept { kestravon::heap_release(block); }
void operator delete[](void* block) noexcept { kestravon::heap_release(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { kestravon::heap_release(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  kestravon::heap_release(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
  kestravon::heap_release(block);
}
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept {
  kestravon::heap_release(block);
}
