// The agent fleet: the hub's agents in registration order, behind a SharedLocked handle.
//
// register_agent() appends under the exclusive lock; snapshot() copies the whole list under the
// shared lock. Both may be called from any thread on handles that share one fleet. Neither reports
// an error: running out of memory ends the process.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "hub/agent_list.hpp"
#include "hub/shared_locked.hpp"
#include "hub/text.hpp"

namespace kestravon {

// The status every registration gives an agent.
inline constexpr std::string_view agent_status_on_registration = "Active - Monitoring Local State";

using AgentFleet = SharedLocked<AgentList>;

// One row of an agent table compiled into the program.
struct AgentRow {
  std::string_view id;
  std::string_view name;
  std::uint8_t kind;
  std::uint64_t footprint_bytes;
};

// The agents the hub starts with, in the order they are registered.
inline constexpr auto builtin_agents = std::to_array<AgentRow>({
    {"agent_inv_01", "Inventory Sentinel", 0, 84'520},
    {"agent_sales_01", "Deal Velocity Nudger", 1, 92'100},
    {"agent_social_01", "Social Pulse Dispatcher", 2, 76'400},
    {"agent_seo_01", "Markdown SEO Crafter", 3, 98'320},
});

// A new, empty fleet.
[[nodiscard]] AgentFleet make_agent_fleet();

// Appends an agent with copies of id and name and the registration status. Ids need not be
// unique and texts may be empty. The exclusive lock is held for the whole call, copies included.
void register_agent(const AgentFleet& fleet, std::string_view id, std::string_view name,
                    std::uint8_t kind, std::uint64_t footprint_bytes);

// A deep copy of every agent, in registration order, made under the shared lock.
[[nodiscard]] std::vector<Agent> snapshot(const AgentFleet& fleet);

}  // namespace kestravon
