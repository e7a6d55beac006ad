// AgentList: the fleet's agents in registration order, in blocks that never move.
//
// The first block holds 4 agents and each later one twice as many as the one before, so a list
// of n agents takes about log2(n) allocations and at most about twice the room it uses. Unlike a
// vector, growing never copies or moves a record into a new block: the memory a record lives in
// is touched once, when it is appended, and a record stays where it is until the list goes. The
// list is not copyable; snapshot() in agent_fleet.hpp copies it out. Like any value, it needs
// outside locking to be changed while others read it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <utility>

#include "hub/text.hpp"

namespace kestravon {

struct Agent {
  Text id;
  Text name;
  Text status;
  std::uint64_t footprint_bytes = 0;
  std::uint8_t kind = 0;

  friend bool operator==(const Agent&, const Agent&) = default;
};

class AgentList {
 public:
  AgentList() noexcept = default;
  AgentList(const AgentList&) = delete;
  AgentList& operator=(const AgentList&) = delete;
  AgentList(AgentList&&) = delete;
  AgentList& operator=(AgentList&&) = delete;
  ~AgentList();

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  // Appends agent at the end, taking over its texts.
  void push_back(Agent&& agent) {
    append([&agent] { return std::move(agent); });
  }

  // Appends the agent that make() returns, built directly in its place at the end of the list.
  // If make() or the construction throws, the list is left as it was.
  template <typename Make>
  void append(Make&& make) {
    Agent* const slot = next_slot();
    try {
      ::new (static_cast<void*>(slot)) Agent(std::forward<Make>(make)());
    } catch (...) {
      release_block_if_unused();  // so that the blocks in use still follow from the size
      throw;
    }
    ++size_;
  }

  // The agent at index, which must be below size().
  [[nodiscard]] Agent& operator[](std::size_t index) noexcept { return *locate(index); }
  [[nodiscard]] const Agent& operator[](std::size_t index) const noexcept { return *locate(index); }

  // Calls fn(block) with each block's agents as a std::span<const Agent>, in registration order.
  template <typename Fn>
  void for_each_block(Fn&& fn) const {
    std::size_t left = size_;
    for (std::size_t block = 0; left > 0; ++block) {
      const std::size_t count = left < block_capacity(block) ? left : block_capacity(block);
      fn(std::span<const Agent>(blocks_[block], count));
      left -= count;
    }
  }

  // Calls fn(agent) for every agent, in registration order.
  template <typename Fn>
  void for_each(Fn&& fn) const {
    for_each_block([&fn](std::span<const Agent> block) {
      for (const Agent& agent : block) {
        fn(agent);
      }
    });
  }

 private:
  static constexpr std::size_t first_block_capacity = 4;
  // Enough blocks for more agents than memory can hold: block b holds 4 * 2^b agents.
  static constexpr std::size_t max_blocks = std::numeric_limits<std::size_t>::digits - 2;

  static constexpr std::size_t block_capacity(std::size_t block) noexcept {
    return first_block_capacity << block;
  }
  // Block b starts at index 4 * (2^b - 1).
  static constexpr std::size_t block_of(std::size_t index) noexcept {
    return static_cast<std::size_t>(std::bit_width(index / first_block_capacity + 1)) - 1;
  }
  static constexpr std::size_t block_start(std::size_t block) noexcept {
    return first_block_capacity * ((std::size_t{1} << block) - 1);
  }
  // Where the next agent goes, in a new block if the last one is full.
  [[nodiscard]] Agent* next_slot();
  // Gives back the block the next agent would start, if next_slot() made one.
  void release_block_if_unused() noexcept;
  [[nodiscard]] Agent* locate(std::size_t index) const noexcept {
    const std::size_t block = block_of(index);
    return blocks_[block] +
           (index - block_start(block));  // NOLINT(*-pro-bounds-pointer-arithmetic)
  }

  std::array<Agent*, max_blocks> blocks_{};
  std::size_t size_ = 0;
};

}  // namespace kestravon
