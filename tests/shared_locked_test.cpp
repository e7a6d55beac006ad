#include "hub/shared_locked.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestravon {
namespace {

// Counts how many values are alive, to see exactly when the guarded value is destroyed.
struct Tracked {
  static inline int alive = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
  explicit Tracked(int v) : value(v) { ++alive; }
  Tracked(const Tracked& other) : value(other.value) { ++alive; }
  Tracked(Tracked&&) = delete;
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) = delete;
  ~Tracked() { --alive; }
  int value;
};

class SharedLockedLifetime : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::alive = 0; }
  void TearDown() override { EXPECT_EQ(Tracked::alive, 0); }
};

TEST_F(SharedLockedLifetime, ValueLivesUntilTheLastHandleGoes) {
  auto first = make_shared_locked<Tracked>(1);
  {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a second handle is the point
    const SharedLocked<Tracked> copy = first;
    SharedLocked<Tracked> assigned = make_shared_locked<Tracked>(2);
    EXPECT_EQ(Tracked::alive, 2);
    assigned = copy;  // drops the last handle to the second value
    EXPECT_EQ(Tracked::alive, 1);
    EXPECT_TRUE(assigned.shares_value_with(first));
  }
  EXPECT_EQ(Tracked::alive, 1);
  SharedLocked<Tracked> moved = std::move(first);
  EXPECT_EQ(Tracked::alive, 1);
  moved = make_shared_locked<Tracked>(3);
  EXPECT_EQ(Tracked::alive, 1);
  EXPECT_EQ(moved.read([](const Tracked& t) { return t.value; }), 3);
}

TEST_F(SharedLockedLifetime, SelfAssignmentKeepsTheValue) {
  auto handle = make_shared_locked<Tracked>(5);
  auto& same = handle;
  handle = same;
  EXPECT_EQ(Tracked::alive, 1);
  EXPECT_EQ(handle.read([](const Tracked& t) { return t.value; }), 5);
}

TEST(SharedLocked, CopiesOfAHandleSeeOneValue) {
  const auto numbers = make_shared_locked<std::vector<int>>();
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): a second handle is the point
  const auto other = numbers;
  numbers.write([](std::vector<int>& v) { v.push_back(7); });
  other.write([](std::vector<int>& v) { v.push_back(8); });
  EXPECT_EQ(numbers.copy_value(), (std::vector<int>{7, 8}));
  EXPECT_EQ(other.read([](const std::vector<int>& v) { return v.size(); }), 2U);
}

// copy_value() hands back a copy in storage of its own, which later writes do not reach.
TEST(SharedLocked, CopyValueHasStorageOfItsOwn) {
  const auto text = make_shared_locked<std::string>(std::string(100, 'b'));  // on the heap
  const std::string copy = text.copy_value();
  text.write([](std::string& s) { s.assign(s.size(), 'a'); });
  EXPECT_EQ(copy, std::string(100, 'b'));
}

}  // namespace
}  // namespace kestravon
