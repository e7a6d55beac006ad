#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "heap.hpp"
#include "heap_region.hpp"

namespace kestravon {
namespace {

constexpr std::size_t alignment = alignof(std::max_align_t);

struct RegionFixture {
  alignas(std::max_align_t) std::array<std::byte, 256> bytes{};
  HeapRegion region{.begin = bytes.data(), .size = bytes.size()};

  [[nodiscard]] std::size_t offset(const void* block) const {
    return static_cast<std::size_t>(static_cast<const std::byte*>(block) - bytes.data());
  }
};

// Blocks follow one another, each rounded up to the alignment (a request for 0 bytes still gets a
// block of its own); one that would run past the end is refused, and a smaller one that fits in
// what is left is still served.
TEST(HeapRegion, ServesAlignedBlocksFrontToBackUntilTheRestCannotHoldOne) {
  struct Request {
    std::size_t size;
    bool served;
    std::size_t offset;  // when served
  };
  const auto requests = std::to_array<Request>({
      {.size = 1, .served = true, .offset = 0},
      {.size = 0, .served = true, .offset = alignment},
      {.size = alignment, .served = true, .offset = 2 * alignment},
      {.size = alignment + 1, .served = true, .offset = 3 * alignment},
      {.size = 256, .served = false, .offset = 0},
      {.size = 256 - 5 * alignment + 1, .served = false, .offset = 0},
      {.size = 256 - 5 * alignment, .served = true, .offset = 5 * alignment},
      {.size = 1, .served = false, .offset = 0},
      {.size = std::numeric_limits<std::size_t>::max(), .served = false, .offset = 0},
  });
  RegionFixture fixture;
  for (const Request& request : requests) {
    SCOPED_TRACE(::testing::Message() << "a request for " << request.size << " bytes");
    void* const block = region_allocate(fixture.region, request.size);
    ASSERT_EQ(block != nullptr, request.served);
    if (block != nullptr) {
      EXPECT_EQ(fixture.offset(block), request.offset);
      EXPECT_TRUE(region_holds(fixture.region, block));
    }
  }
}

TEST(HeapRegion, HoldsExactlyItsOwnBytes) {
  RegionFixture fixture;
  EXPECT_TRUE(region_holds(fixture.region, &fixture.bytes.front()));
  EXPECT_TRUE(region_holds(fixture.region, &fixture.bytes.back()));
  EXPECT_FALSE(region_holds(fixture.region, std::to_address(fixture.bytes.end())));
  EXPECT_FALSE(region_holds(fixture.region, nullptr));
  const int elsewhere = 0;
  EXPECT_FALSE(region_holds(fixture.region, &elsewhere));
  EXPECT_FALSE(region_holds(HeapRegion{}, &elsewhere)) << "an empty region holds nothing";
}

// Threads that allocate at once each get blocks of their own: together they fill the region
// exactly, with no block handed out twice.
TEST(HeapRegion, ThreadsAllocatingAtOnceGetDisjointBlocks) {
  alignas(std::max_align_t) static std::array<std::byte, std::size_t{64} * 1024> bytes;
  HeapRegion region{.begin = bytes.data(), .size = bytes.size()};
  std::mutex blocks_mutex;
  std::vector<std::size_t> offsets;
  constexpr int thread_count = 4;
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  for (int thread = 0; thread < thread_count; ++thread) {
    threads.emplace_back([&] {
      std::vector<std::size_t> mine;
      while (void* block = region_allocate(region, alignment)) {
        mine.push_back(static_cast<std::size_t>(static_cast<std::byte*>(block) - bytes.data()));
      }
      const std::lock_guard guard(blocks_mutex);
      offsets.insert(offsets.end(), mine.begin(), mine.end());
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::sort(offsets.begin(), offsets.end());
  ASSERT_EQ(offsets.size(), bytes.size() / alignment);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    ASSERT_EQ(offsets[i], i * alignment);
  }
}

// The program's heap: well past what its region holds, every block is still its own and usable,
// and each goes back (from the region or from malloc) without complaint.
TEST(Heap, ServesAnyNumberOfBlocksPastItsFirstRegion) {
  std::vector<unsigned char*> blocks;
  for (std::size_t i = 0; i < 2000; ++i) {
    auto* const block = static_cast<unsigned char*>(heap_allocate(24));
    ASSERT_NE(block, nullptr);
    std::memset(block, static_cast<int>(i & 0xFF), 24);
    blocks.push_back(block);
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i][0], static_cast<unsigned char>(i & 0xFF)) << "block " << i << " overlaps";
    ASSERT_EQ(blocks[i][23], static_cast<unsigned char>(i & 0xFF)) << "block " << i << " overlaps";
  }
  for (unsigned char* block : blocks) {
    heap_release(block);
  }
  heap_release(nullptr);
}

// A block neither the region nor malloc can give is nullptr, which operator new turns into the
// out-of-memory diagnostic (tests/program_test.cpp checks that end of it).
TEST(Heap, ABlockNoneCanGiveIsNull) {
#if KESTRAVON_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocators end the process on a request this large";
#else
  EXPECT_EQ(heap_allocate(std::numeric_limits<std::size_t>::max() / 2), nullptr);
#endif
}

}  // namespace
}  // namespace kestravon
