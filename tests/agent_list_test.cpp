#include "hub/agent_list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hub_printers.hpp"

namespace kestravon {
namespace {

// Long enough to live in a heap block, so that a lost or doubled record shows up under the leak
// checker too.
Agent numbered_agent(std::size_t serial) {
  const std::string id = "agent_" + std::to_string(serial);
  return Agent{.id = Text(id),
               .name = Text(id + " with a name too long to be kept inline"),
               .status = Text("Active"),
               .footprint_bytes = serial,
               .kind = static_cast<std::uint8_t>(serial % 4)};
}

// Sizes on both sides of the first block boundaries (blocks of 4, 8, 16, ... agents start at
// 0, 4, 12, 28, 60, ...), and a list that needs many blocks.
TEST(AgentList, EveryAgentIsFoundInOrderAcrossBlockBoundaries) {
  for (const std::size_t count : {0U, 1U, 3U, 4U, 5U, 11U, 12U, 13U, 28U, 29U, 60U, 5000U}) {
    SCOPED_TRACE(count);
    AgentList agents;
    for (std::size_t serial = 0; serial < count; ++serial) {
      agents.push_back(numbered_agent(serial));
    }
    ASSERT_EQ(agents.size(), count);
    EXPECT_EQ(agents.empty(), count == 0);
    std::size_t visited = 0;
    agents.for_each([&visited](const Agent& agent) {
      EXPECT_EQ(agent, numbered_agent(visited));
      ++visited;
    });
    EXPECT_EQ(visited, count);
    for (std::size_t index = 0; index < count; index += 7) {
      EXPECT_EQ(agents[index].footprint_bytes, index);
    }
  }
}

TEST(AgentList, RecordsStayWhereTheyAreWhileTheListGrows) {
  AgentList agents;
  std::vector<const Agent*> addresses;
  for (std::size_t serial = 0; serial < 100; ++serial) {
    agents.push_back(numbered_agent(serial));
    addresses.push_back(&agents[serial]);
  }
  for (std::size_t serial = 100; serial < 10'000; ++serial) {
    agents.push_back(numbered_agent(serial));
  }
  for (std::size_t index = 0; index < addresses.size(); ++index) {
    EXPECT_EQ(&agents[index], addresses[index]) << index;
    EXPECT_EQ(agents[index], numbered_agent(index));
  }
}

// Tries to append an agent whose construction throws; true if the exception came through.
bool append_fails(AgentList& agents) {
  try {
    agents.append([]() -> Agent { throw std::runtime_error("refused"); });
  } catch (const std::runtime_error&) {
    return true;
  }
  return false;
}

// An agent whose construction throws is not added, and a block made for it goes back to the
// heap, which the leak checker of the sanitizer build (each test a process of its own) holds it
// to. Each list ends with the throwing append: a block it kept would be reused by a later
// successful one and so hidden from the leak checker.
TEST(AgentList, AThrowingAppendLeavesTheListAsItWas) {
  // Lists that end just before a block boundary, on one (a new block is made for the agent that
  // fails) and within a block.
  for (const std::size_t count : {0U, 3U, 4U, 5U, 6U, 12U, 28U}) {
    SCOPED_TRACE(count);
    AgentList agents;
    for (std::size_t serial = 0; serial < count; ++serial) {
      agents.push_back(numbered_agent(serial));
    }
    EXPECT_TRUE(append_fails(agents));
    ASSERT_EQ(agents.size(), count);
    for (std::size_t serial = 0; serial < count; ++serial) {
      EXPECT_EQ(agents[serial], numbered_agent(serial));
    }
  }
}

// After a throwing append the list takes the next agent as if nothing had happened.
TEST(AgentList, AppendsAgainAfterAThrowingAppend) {
  for (const std::size_t count : {0U, 4U, 12U}) {
    SCOPED_TRACE(count);
    AgentList agents;
    for (std::size_t serial = 0; serial < count; ++serial) {
      agents.push_back(numbered_agent(serial));
    }
    EXPECT_TRUE(append_fails(agents));
    agents.push_back(numbered_agent(count));
    ASSERT_EQ(agents.size(), count + 1);
    EXPECT_EQ(agents[count], numbered_agent(count));
    EXPECT_TRUE(append_fails(agents));
    EXPECT_EQ(agents.size(), count + 1);
  }
}

TEST(AgentList, PushBackTakesTheTextsOver) {
  AgentList agents;
  Agent agent = numbered_agent(7);
  agents.push_back(std::move(agent));
  EXPECT_EQ(agents[0], numbered_agent(7));
  EXPECT_TRUE(agent.name.empty());  // NOLINT(bugprone-use-after-move): moved-from texts are empty
}

}  // namespace
}  // namespace kestravon
