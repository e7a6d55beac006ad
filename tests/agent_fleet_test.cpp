/*
 * Registers agents in a fleet and compares what a snapshot returns with what went in. Except for
 * the empty case, the tests follow one path: make a fleet, fill it through register_agent, take a
 * snapshot, then check its order, fields and text ownership. Each test makes its own fleet, so
 * none depends on another having run first.
 */
#include "hub/agent_fleet.hpp"

#include <gtest/gtest.h>

#include <cstdint>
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
  const std::vector<Agent> agents = snapshot(fleet);
  // Ends the test on a length mismatch, since the loop uses one index for both sequences and would
  // read past the shorter one.
  ASSERT_EQ(agents.size(), builtin_agents.size());
  for (std::size_t i = 0; i < agents.size(); ++i) {
    SCOPED_TRACE(builtin_agents[i].id);
    EXPECT_EQ(agents[i].id, builtin_agents[i].id);
    EXPECT_EQ(agents[i].name, builtin_agents[i].name);
    EXPECT_EQ(agents[i].status, agent_status_on_registration);
    EXPECT_EQ(agents[i].footprint_bytes, builtin_agents[i].footprint_bytes);
    EXPECT_EQ(agents[i].kind, builtin_agents[i].kind);
  }
}

// An id is not a unique key: the second agent_x_01 neither replaces the first nor is refused, so
// three registrations give three records, the repeated ids at 0 and 1.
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
  // Overwriting at the same length needs no new storage, so a fleet that had kept only views of
  // these strings would now show x's.
  id.assign(id.size(), 'x');
  name.assign(name.size(), 'x');
  const std::vector<Agent> agents = snapshot(fleet);
  EXPECT_EQ(agents.at(0).id, "agent_tmp_01");
  EXPECT_EQ(agents.at(0).name, std::string(200, 'n'));
}

// A snapshot's records and texts live in memory of their own, not in the fleet's: changing the
// fleet's record afterwards does not reach it, nor does a later registration.
TEST(AgentFleet, SnapshotIsACopyInStorageOfItsOwn) {
  const AgentFleet fleet = make_agent_fleet();
  const std::string long_name(100, 'n');  // on the heap
  register_agent(fleet, "agent_a_01", long_name, 0, 1);
  const std::vector<Agent> earlier = snapshot(fleet);
  ASSERT_EQ(earlier.size(), 1U);

  fleet.write([](AgentList& agents) {
    // A text and a number are both changed, so sharing either the text's storage or the whole
    // record would show in the earlier snapshot.
    agents[0].name = Text(std::string(100, 'x'));
    agents[0].footprint_bytes = 99;
  });
  EXPECT_EQ(earlier[0].name, long_name);
  EXPECT_EQ(earlier[0].footprint_bytes, 1U);

  register_agent(fleet, "agent_b_01", "B", 1, 2);
  EXPECT_EQ(earlier.size(), 1U);
  EXPECT_EQ(snapshot(fleet).size(), 2U);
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
    // Id and footprint both equal the index, so a lost, doubled or moved record shows up here; the
    // first mismatch ends the test instead of repeating for the records after it.
    ASSERT_EQ(agents[static_cast<std::size_t>(i)].id, std::to_string(i));
    ASSERT_EQ(agents[static_cast<std::size_t>(i)].footprint_bytes, static_cast<std::uint64_t>(i));
  }
}

}  // namespace
}  // namespace kestravon
