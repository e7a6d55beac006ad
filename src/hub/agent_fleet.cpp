/*
 * Registers agents and copies them out by passing lambdas to the fleet's handle, so the list is
 * touched only under its lock.
 */
#include "hub/agent_fleet.hpp"

namespace kestravon {

AgentFleet make_agent_fleet() { return make_shared_locked<AgentList>(); }

void register_agent(const AgentFleet& fleet, std::string_view id, std::string_view name,
                    std::uint8_t kind, std::uint64_t footprint_bytes) {
  fleet.write([&](AgentList& agents) {
    agents.append([&] {
      return Agent{
          .id = Text(id),
          .name = Text(name),
          .status = Text(agent_status_on_registration),
          .footprint_bytes = footprint_bytes,
          .kind = kind,
      };
    });
  });
}

std::vector<Agent> snapshot(const AgentFleet& fleet) {
  return fleet.read([](const AgentList& agents) {
    std::vector<Agent> copy;
    // Room for all agents at once, so the block-wise inserts never reallocate: 6 agents arrive as
    // spans of 4 and 2.
    copy.reserve(agents.size());
    agents.for_each_block([&copy](std::span<const Agent> block) {
      copy.insert(copy.end(), block.begin(), block.end());
    });
    return copy;
  });
}

}  // namespace kestravon
