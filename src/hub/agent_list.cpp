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
  // A block is made when its first agent is appended, so the blocks in use are those up to the
  // last agent's.
  const std::size_t used_blocks = size_ == 0 ? 0 : block_of(size_ - 1) + 1;
  for (std::size_t block = used_blocks; block-- > 0;) {
    const std::size_t count = std::min(size_ - block_start(block), block_capacity(block));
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

void AgentList::release_block_if_unused() noexcept {
  const std::size_t block = block_of(size_);
  if (size_ == block_start(block) && blocks_[block] != nullptr) {
    block_allocator().deallocate(blocks_[block], block_capacity(block));
    blocks_[block] = nullptr;
  }
}

}  // namespace kestravon
