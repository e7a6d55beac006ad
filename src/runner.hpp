// The hub's whole run: banner, hub state built from compiled-in tables, the fleet and adapter
// lines, state released. Runs on one thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "hub/adapter_slot.hpp"
#include "hub/agent_fleet.hpp"
#include "line_writer.hpp"

namespace kestravon {

// The first line of every report: the brain emoji U+1F9E0, then the hub's title.
inline constexpr std::string_view report_banner =
    "\xF0\x9F\xA7\xA0 KESTRAVON 100KB AGENT & LORA HUB | Continuous On-Device Brain Trainer\n";

// The data a run starts the hub with.
struct HubSeed {
  std::span<const AgentRow> agents;
  std::optional<AdapterRow> adapter;
};

inline constexpr HubSeed builtin_hub_seed = {.agents = builtin_agents, .adapter = builtin_adapter};

// Writes the banner, builds the fleet and the adapter slot from seed, writes the fleet line and,
// if the slot holds an adapter, the adapter line, then releases the slot and the fleet. Lines are
// written from snapshots, with no hub lock held. Stops at the first failed write and returns it;
// whatever is still buffered when it returns is the caller's to flush.
[[nodiscard]] WriteStatus report_hub(const HubSeed& seed, LineWriter& out);

// The program's run: the built-in data to standard output. Returns after a complete run (also
// when standard output is not open); a failed write or exhausted memory ends the process.
void run_hub();

}  // namespace kestravon
