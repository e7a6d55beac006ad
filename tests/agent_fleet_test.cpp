#include "hub/agent_fleet.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hub_printers.hpp"

namespace kestravon {
namespace {

TEST(AgentFleet, StartsEmpty) { EXPECT_TRUE(snapshot(make_agent_fleet()).empty()); }

TEST(AgentFleet, BuiltinAgentsAreKeptInTableOrderWithTheRegistrationStatus) {
  const AgentFleet fleet = make_agent_fleet();
  for (const AgentRow& row : builtin_agents) {
    register_agent(fleet, row.id, row.name, row.kind, row.footprint_bytes);
  }
  const std::vector<Agent> expected = {
      {"agent_inv_01", "Inventory Sentinel", "Active - Monitoring Local State", 84'520, 0},
      {"agent_sales_01", "Deal Velocity Nudger", "Active - Monitoring Local State", 92'100, 1},
      {"agent_social_01", "Social Pulse Dispatcher", "Active - Monitoring Local State", 76'400, 2},
      {"agent_seo_01", "Markdown SEO Crafter", "Active - Monitoring Local State", 98'320, 3},
  };
  EXPECT_EQ(snapshot(fleet), expected);
}

TEST(AgentFleet, DuplicateIdsAndEmptyTextsAreStoredAsGiven) {
  const AgentFleet fleet = make_agent_fleet();
  register_agent(fleet, "agent_x_01", "First", 1, 10);
  register_agent(fleet, "agent_x_01", "Second", 2, 20);
  register_agent(fleet, "", "", 0, 0);
  const std::vector<Agent> agents = snapshot(fleet);
  ASSERT_EQ(agents.size(), 3U);
  EXPECT_EQ(agents[0].id, agents[1].id);
  EXPECT_EQ(agents[1].name, "Second");
  EXPECT_EQ(agents[2].id, "");
  EXPECT_EQ(agents[2].name, "");
  EXPECT_EQ(agents[2].status, agent_status_on_registration);
}

TEST(AgentFleet, TextsAreCopiedNotBorrowed) {
  const AgentFleet fleet = make_agent_fleet();
  std::string id = "agent_tmp_01";
  std::string name(200, 'n');  // longer than any small-string buffer
  register_agent(fleet, id, name, 0, 1);
  id.assign(id.size(), 'x');
  name.assign(name.size(), 'x');
  const std::vector<Agent> agents = snapshot(fleet);
  EXPECT_EQ(agents.at(0).id, "agent_tmp_01");
  EXPECT_EQ(agents.at(0).name, std::string(200, 'n'));
}

TEST(AgentFleet, SnapshotIsADetachedCopy) {
  const AgentFleet fleet = make_agent_fleet();
  register_agent(fleet, "agent_a_01", "A", 0, 1);
  std::vector<Agent> earlier = snapshot(fleet);
  earlier[0].name = "changed";
  earlier.push_back(earlier[0]);
  register_agent(fleet, "agent_b_01", "B", 1, 2);

  const std::vector<Agent> later = snapshot(fleet);
  ASSERT_EQ(later.size(), 2U);
  EXPECT_EQ(later[0].name, "A");
  EXPECT_EQ(later[1].id, "agent_b_01");
  EXPECT_EQ(earlier.size(), 2U);
  EXPECT_EQ(earlier[1].name, "changed");
}

TEST(AgentFleet, GrowsPastItsFirstStorageKeepingOrder) {
  const AgentFleet fleet = make_agent_fleet();
  constexpr int count = 1000;
  for (int i = 0; i < count; ++i) {
    register_agent(fleet, std::to_string(i), "agent", static_cast<std::uint8_t>(i % 4),
                   static_cast<std::uint64_t>(i));
  }
  const std::vector<Agent> agents = snapshot(fleet);
  ASSERT_EQ(agents.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(agents[static_cast<std::size_t>(i)].id, std::to_string(i));
    ASSERT_EQ(agents[static_cast<std::size_t>(i)].footprint_bytes, static_cast<std::uint64_t>(i));
  }
}

}  // namespace
}  // namespace kestravon
