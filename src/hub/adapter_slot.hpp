// The adapter slot: the hub's current LoRA adapter, or none, behind a SharedLocked handle.
//
// snapshot() copies the adapter under the shared lock and may be called from any thread on handles
// that share one slot. Nothing reports an error: running out of memory ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "hub/shared_locked.hpp"
#include "hub/text.hpp"

namespace kestravon {

struct LoraAdapter {
  Text name;
  Text base_model;
  std::uint64_t size_bytes = 0;
  std::int64_t counter = 0;
  std::int64_t timestamp_ms = 0;  // milliseconds since 1970-01-01 00:00:00 UTC

  friend bool operator==(const LoraAdapter&, const LoraAdapter&) = default;
};

using AdapterSlot = SharedLocked<std::optional<LoraAdapter>>;

// An adapter compiled into the program.
struct AdapterRow {
  std::string_view name;
  std::string_view base_model;
  std::uint64_t size_bytes;
  std::int64_t counter;
  std::int64_t timestamp_ms;
};

// The adapter the hub starts with.
inline constexpr AdapterRow builtin_adapter = {
    .name = "Company_Domain_LoRA_v1",
    .base_model = "Qwen2.5-Coder-1.5B-Q4",
    .size_bytes = 14'820'000,
    .counter = 1250,
    .timestamp_ms = 1'731'055'200'000,  // 2024-11-08 08:40:00 UTC
};

// An adapter record owning copies of the row's texts.
[[nodiscard]] LoraAdapter make_lora_adapter(const AdapterRow& row);

// A slot holding adapter (or nothing), which it takes over.
[[nodiscard]] AdapterSlot make_adapter_slot(std::optional<LoraAdapter> adapter);

// A deep copy of the held adapter, or nothing if the slot is empty, made under the shared lock.
[[nodiscard]] std::optional<LoraAdapter> snapshot(const AdapterSlot& slot);

// The adapter's size in units of 2^20 bytes: size_bytes rounded to the nearest double (ties to
// even), times 2^-20. Exact below 2^53 bytes, and independent of the floating-point rounding mode.
[[nodiscard]] double size_mib(const LoraAdapter& adapter);

}  // namespace kestravon
