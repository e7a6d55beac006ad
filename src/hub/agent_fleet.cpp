#include "hub/agent_fleet.hpp"

namespace kestravon {

namespace {

// A fleet is filled a few agents at a time; starting at four saves the 1-2-4 regrowths.
constexpr std::size_t first_capacity = 4;

}  // namespace

AgentFleet make_agent_fleet() { return make_shared_locked<std::vector<Agent>>(); }

void register_agent(const AgentFleet& fleet, std::string_view id, std::string_view name,
                    std::uint8_t kind, std::uint64_t footprint_bytes) {
  fleet.write([&](std::vector<Agent>& agents) {
    if (agents.size() == agents.capacity()) {
      agents.reserve(agents.empty() ? first_capacity : 2 * agents.capacity());
    }
    agents.push_back(Agent{
        .id = Text(id),
        .name = Text(name),
        .status = Text(agent_status_on_registration),
        .footprint_bytes = footprint_bytes,
        .kind = kind,
    });
  });
}

std::vector<Agent> snapshot(const AgentFleet& fleet) { return fleet.copy_value(); }

}  // namespace kestravon
