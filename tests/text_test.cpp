/*
 * Checks that a Text keeps its bytes through construction, copy, move and assignment, whether or
 * not they fit the inline capacity. One helper builds the sample strings; every test but the first
 * runs over them and compares view() with the std::string the Text was made from. The size goes
 * into the trace, so a failure tells which length broke.
 */
#include "hub/text.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hub_printers.hpp"

namespace kestravon {
namespace {

// Lengths on both sides of the inline limit, with bytes that a C string would lose.
std::vector<std::string> sample_texts() {
  // The explicit 10 keeps the bytes after the nul; from the bare literal the string would stop at
  // "nul".
  std::vector<std::string> samples = {"", "a", std::string("nul\0inside", 10),
                                      "Mod\xC3\xA8le_\xF0\x9F\xA7\xA0"};
  for (const std::size_t size : {Text::inline_capacity - 1, Text::inline_capacity,
                                 Text::inline_capacity + 1, std::size_t{200}}) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      // Neighbouring bytes differ, so a shifted copy shows up.
      text += static_cast<char>('a' + i % 26);
    }
    samples.push_back(text);
  }
  return samples;
}

TEST(Text, EmptyViewWithoutDataGivesAnEmptyText) {
  // A default string_view has a null data pointer and size 0.
  const Text text{std::string_view{}};
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text, "");
}

TEST(Text, HoldsItsBytesExactlyAtEveryLength) {
  for (const std::string& bytes : sample_texts()) {
    SCOPED_TRACE(bytes.size());
    const Text text(bytes);
    EXPECT_EQ(text.view(), bytes);
    EXPECT_EQ(text.size(), bytes.size());
    EXPECT_EQ(text.empty(), bytes.empty());
  }
}

TEST(Text, CopyOwnsItsBytesAndOutlivesTheOriginal) {
  for (const std::string& bytes : sample_texts()) {
    SCOPED_TRACE(bytes.size());
    auto original = std::make_unique<Text>(bytes);
    const Text copy(*original);
    // A copy that still pointed into the original would now read freed memory.
    original.reset();
    EXPECT_EQ(copy.view(), bytes);
  }
}

TEST(Text, MoveTakesTheBytesAndLeavesTheSourceEmpty) {
  for (const std::string& bytes : sample_texts()) {
    SCOPED_TRACE(bytes.size());
    Text source(bytes);
    const Text moved(std::move(source));
    EXPECT_EQ(moved.view(), bytes);
    EXPECT_TRUE(
        source.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
  }
}

TEST(Text, AssignmentBetweenEveryPairOfLengths) {
  const std::vector<std::string> samples = sample_texts();
  for (const std::string& from : samples) {
    // Eight samples give 64 pairs, so each length is also assigned onto itself.
    for (const std::string& to : samples) {
      SCOPED_TRACE(::testing::Message() << from.size() << " onto " << to.size());
      Text copied(to);
      copied = Text(from);
      EXPECT_EQ(copied.view(), from);

      Text assigned(to);
      const Text source(from);
      // A const source cannot be moved from, so this is copy assignment.
      assigned = source;
      EXPECT_EQ(assigned.view(), from);
      EXPECT_EQ(source.view(), from);
    }
  }
}

TEST(Text, SelfAssignmentKeepsTheBytes) {
  for (const std::string& bytes : sample_texts()) {
    SCOPED_TRACE(bytes.size());
    Text text(bytes);
    const Text& same = text;
    text = same;
    EXPECT_EQ(text.view(), bytes);
    Text& also_same = text;
    // Stricter than the standard library, which leaves its own types unspecified after a
    // self-move.
    text = std::move(also_same);
    EXPECT_EQ(text.view(), bytes);
  }
}

}  // namespace
}  // namespace kestravon
