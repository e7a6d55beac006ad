#include "hub/agent_list.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace kestravon {

namespace {

std::allocator<Agent> block_allocator() { return {}; }

}  // namespace

// Blocks go newest first, the reverse of the order they were made. With glibc's heap, releasing
// oldest first made it merge the freed blocks with the long texts between them and hand the heap
// back to the system at every release, which the next fleet then faulted in again (measured with
// bench/scale.sh and strace: the heap shrank and regrew each round).
AgentList::~AgentList() {
  std::size_t used_blocks = 0;
  while (used_blocks < max_blocks && blocks_[used_blocks] != nullptr) {
    ++used_blocks;
  }
  for (std::size_t block = used_blocks; block-- > 0;) {
    const std::size_t start = block_start(block);
    const std::size_t count = std::min(size_ - start, block_capacity(block));
    std::destroy_n(blocks_[block], count);
    block_allocator().deallocate(blocks_[block], block_capacity(block));
  }
}

Agent* AgentList::next_slot() {
  const std::size_t block = block_of(size_);
  if (blocks_[block] == nullptr) {
    blocks_[block] = block_allocator().allocate(block_capacity(block));
  }
  return locate(size_);
}

}  // namespace kestravon
