// The heap behind every allocation of the program. The global operator new and delete
// (new_delete.cpp) come here; a failed allocation ends the process with a diagnostic. The
// implementation is its own library target so that a test build can link one that fails on cue;
// the program's (heap_system.cpp) serves the first blocks from a region of its own, the rest
// from malloc.
#pragma once

#include <cstddef>

namespace kestravon {

// size bytes aligned for any fundamental type, or nullptr when the heap is exhausted.
[[nodiscard]] void* heap_allocate(std::size_t size) noexcept;

// Gives back memory from heap_allocate; nullptr is ignored.
void heap_release(void* block) noexcept;

}  // namespace kestravon
