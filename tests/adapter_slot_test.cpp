#include "hub/adapter_slot.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <optional>
#include <string>

#include "hub_printers.hpp"

namespace kestravon {
namespace {

TEST(AdapterSlot, EmptySlotGivesAnEmptySnapshot) {
  EXPECT_EQ(snapshot(make_adapter_slot(std::nullopt)), std::nullopt);
}

// The built-in adapter, and one whose every field differs from the others and from its default:
// a field that is dropped, swapped with another or cut short does not come through the same.
constexpr auto adapter_rows = std::to_array<AdapterRow>({
    builtin_adapter,
    {.name = "Mod\xC3\xA8le_de_domaine_tr\xC3\xA8s_long_LoRA_v12",  // on the heap, not ASCII
     .base_model = "",
     .size_bytes = 0xFEDC'BA98'7654'3210,
     .counter = -7,
     .timestamp_ms = INT64_MIN + 1},
});

TEST(AdapterSlot, SnapshotHoldsEveryFieldOfTheAdapter) {
  for (const AdapterRow& row : adapter_rows) {
    SCOPED_TRACE(row.name);
    const AdapterSlot slot = make_adapter_slot(make_lora_adapter(row));
    const std::optional<LoraAdapter> adapter = snapshot(slot);
    ASSERT_TRUE(adapter.has_value());
    EXPECT_EQ(adapter->name, row.name);
    EXPECT_EQ(adapter->base_model, row.base_model);
    EXPECT_EQ(adapter->size_bytes, row.size_bytes);
    EXPECT_EQ(adapter->counter, row.counter);
    EXPECT_EQ(adapter->timestamp_ms, row.timestamp_ms);
  }
}

// The snapshot's texts are copies in memory of their own, not the held adapter's bytes, which
// the next writer may change or free.
TEST(AdapterSlot, SnapshotTextsHaveStorageOfTheirOwn) {
  const AdapterSlot slot = make_adapter_slot(make_lora_adapter(adapter_rows[1]));
  const std::optional<LoraAdapter> copy = snapshot(slot);
  ASSERT_TRUE(copy.has_value());
  slot.write([](std::optional<LoraAdapter>& held) {
    held->name = Text(std::string(100, 'x'));
    held->base_model = Text("changed");
  });
  EXPECT_EQ(copy->name, adapter_rows[1].name);
  EXPECT_EQ(copy->base_model, adapter_rows[1].base_model);
}

LoraAdapter adapter_of_size(std::uint64_t size_bytes) {
  LoraAdapter adapter;
  adapter.size_bytes = size_bytes;
  return adapter;
}

struct SizeCase {
  std::uint64_t size_bytes;
  double mib;
};

// Above 2^53 the byte count is first rounded to the nearest double, ties to even.
constexpr auto size_cases = std::to_array<SizeCase>({
    {0, 0.0},
    {1U << 17, 0.125},
    {1U << 20, 1.0},
    {14'820'000, 14.133453369140625},
    {(std::uint64_t{1} << 53) + 1, 0x1p33},            // tie: stays on the even 2^53
    {(std::uint64_t{1} << 53) + 3, 0x1p33 + 0x1p-18},  // tie: goes up to the even neighbour
    {(std::uint64_t{1} << 54) + 3, 0x1p34 + 0x1p-18},  // above half: rounds up
    {UINT64_MAX, 0x1p44},                              // rounds up to 2^64
});

TEST(AdapterSlot, SizeMibIsTheNearestDoubleScaledBy2ToTheMinus20InEveryRoundingMode) {
  const int original_mode = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const SizeCase& row : size_cases) {
      SCOPED_TRACE(::testing::Message() << "size " << row.size_bytes << ", mode " << mode);
      EXPECT_EQ(size_mib(adapter_of_size(row.size_bytes)), row.mib);
    }
  }
  std::fesetround(original_mode);
}

}  // namespace
}  // namespace kestravon
