#include "hub/adapter_slot.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <optional>

#include "hub_printers.hpp"

namespace kestravon {
namespace {

TEST(AdapterSlot, EmptySlotGivesAnEmptySnapshot) {
  EXPECT_EQ(snapshot(make_adapter_slot(std::nullopt)), std::nullopt);
}

TEST(AdapterSlot, BuiltinAdapterSnapshotHoldsEveryField) {
  const AdapterSlot slot = make_adapter_slot(make_lora_adapter(builtin_adapter));
  const std::optional<LoraAdapter> adapter = snapshot(slot);
  ASSERT_TRUE(adapter.has_value());
  EXPECT_EQ(adapter->name, "Company_Domain_LoRA_v1");
  EXPECT_EQ(adapter->base_model, "Qwen2.5-Coder-1.5B-Q4");
  EXPECT_EQ(adapter->size_bytes, 14'820'000U);
  EXPECT_EQ(adapter->counter, 1250);
  EXPECT_EQ(adapter->timestamp_ms, 1'731'055'200'000);
}

TEST(AdapterSlot, SnapshotIsADetachedCopy) {
  const AdapterSlot slot = make_adapter_slot(make_lora_adapter(builtin_adapter));
  std::optional<LoraAdapter> copy = snapshot(slot);
  copy->name = "changed";
  copy.reset();
  EXPECT_EQ(snapshot(slot)->name, "Company_Domain_LoRA_v1");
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
