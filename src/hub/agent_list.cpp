#include "hub/agent_list.hpp"

#include <memory>
#include <new>
#include <utility>

namespace kestravon {

namespace {

std::allocator<Agent> block_allocator() { return {}; }

}  // namespace

AgentList::~AgentList() {
  std::size_t left = size_;
  for (std::size_t block = 0; block < max_blocks && blocks_[block] != nullptr; ++block) {
    const std::size_t count = left < block_capacity(block) ? left : block_capacity(block);
    std::destroy_n(blocks_[block], count);
    block_allocator().deallocate(blocks_[block], block_capacity(block));
    left -= count;
  }
}

void AgentList::push_back(Agent&& agent) {
  const std::size_t block = block_of(size_);
  if (blocks_[block] == nullptr) {
    blocks_[block] = block_allocator().allocate(block_capacity(block));
  }
  std::construct_at(locate(size_), std::move(agent));
  ++size_;
}

}  // namespace kestravon
