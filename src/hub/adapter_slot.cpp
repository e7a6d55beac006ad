#include "hub/adapter_slot.hpp"

#include <bit>
#include <cmath>
#include <utility>

namespace kestravon {

LoraAdapter make_lora_adapter(const AdapterRow& row) {
  return LoraAdapter{
      .name = Text(row.name),
      .base_model = Text(row.base_model),
      .size_bytes = row.size_bytes,
      .counter = row.counter,
      .timestamp_ms = row.timestamp_ms,
  };
}

AdapterSlot make_adapter_slot(std::optional<LoraAdapter> adapter) {
  return make_shared_locked<std::optional<LoraAdapter>>(std::move(adapter));
}

std::optional<LoraAdapter> snapshot(const AdapterSlot& slot) { return slot.copy_value(); }

namespace {

// bytes rounded to the nearest double, ties to even. The conversion instruction would follow the
// thread's rounding mode, so sizes too wide for the 53-bit significand are rounded here by hand;
// what is left converts exactly.
double nearest_double(std::uint64_t bytes) {
  constexpr int significand_bits = 53;
  const int width = static_cast<int>(std::bit_width(bytes));
  if (width <= significand_bits) {
    return static_cast<double>(bytes);
  }
  const int dropped = width - significand_bits;
  std::uint64_t kept = bytes >> dropped;
  const std::uint64_t rest = bytes & ((std::uint64_t{1} << dropped) - 1);
  const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) {
    ++kept;  // may reach 2^53, which a double still holds exactly
  }
  return std::ldexp(static_cast<double>(kept), dropped);
}

}  // namespace

double size_mib(const LoraAdapter& adapter) {
  constexpr double bytes_per_mib_inverse = 0x1p-20;
  // A power-of-two scale of a double this size is exact, so no rounding mode can touch it.
  return nearest_double(adapter.size_bytes) * bytes_per_mib_inverse;
}

}  // namespace kestravon
