// Concurrency stress on the shared hub records: writers registering while readers take
// snapshots, handles copied and released across threads. Checks properties of what every reader
// saw, not only that nothing crashed; run under ThreadSanitizer by the tsan preset. Sizes are
// kept small enough for that run to stay well under a minute.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hub/agent_fleet.hpp"
#include "hub/shared_locked.hpp"

namespace kestravon {
namespace {

constexpr int writer_count = 3;
constexpr int registrations_per_writer = 300;
constexpr int reader_count = 2;

std::string agent_id(int writer, int serial) {
  return "agent_w" + std::to_string(writer) + "_" + std::to_string(serial);
}

// Long enough to live on the heap, and derived from the id, so a torn copy cannot pass.
std::string agent_name(std::string_view id) {
  const std::string copy(id);
  return copy + " / " + copy + " / " + copy;
}

struct ReaderFindings {
  int snapshots = 0;
  std::vector<std::string> faults;
};

// Checks one snapshot: whole records, and each writer's agents in its own order with no gaps.
void check_snapshot(const std::vector<Agent>& agents, ReaderFindings& findings) {
  std::vector<int> next_serial(writer_count, 0);
  for (const Agent& agent : agents) {
    const int writer = agent.kind;
    const auto serial = static_cast<int>(agent.footprint_bytes);
    if (writer >= writer_count || agent.id != agent_id(writer, serial) ||
        agent.name != agent_name(agent.id.view()) || agent.status != agent_status_on_registration) {
      findings.faults.push_back("torn or unknown record: " + std::string(agent.id.view()));
    } else if (serial != next_serial[static_cast<std::size_t>(writer)]++) {
      findings.faults.push_back("out of order: " + std::string(agent.id.view()));
    }
  }
}

TEST(ConcurrencyStress, WritersRegisterWhileReadersSnapshotOverCopiedHandles) {
  const AgentFleet fleet = make_agent_fleet();
  std::atomic<bool> go{false};  // all threads start together, so their first locks collide
  std::atomic<int> writers_running{writer_count};
  std::vector<ReaderFindings> findings(reader_count);
  std::vector<std::thread> threads;
  threads.reserve(writer_count + reader_count);
  for (int w = 0; w < writer_count; ++w) {
    // Each thread gets its own copy of the handle and releases it on its own.
    threads.emplace_back([fleet, w, &go, &writers_running] {
      while (!go.load(std::memory_order_acquire)) {
      }
      for (int serial = 0; serial < registrations_per_writer; ++serial) {
        const std::string id = agent_id(w, serial);
        register_agent(fleet, id, agent_name(id), static_cast<std::uint8_t>(w),
                       static_cast<std::uint64_t>(serial));
      }
      writers_running.fetch_sub(1, std::memory_order_release);
    });
  }
  for (int r = 0; r < reader_count; ++r) {
    threads.emplace_back(
        [fleet, &found = findings[static_cast<std::size_t>(r)], &go, &writers_running] {
          while (!go.load(std::memory_order_acquire)) {
          }
          std::size_t previous_count = 0;
          bool last_round = false;
          while (!last_round) {
            last_round = writers_running.load(std::memory_order_acquire) == 0;
            // A handle made and dropped on this thread for every snapshot.
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
            const AgentFleet local = fleet;
            const std::vector<Agent> agents = snapshot(local);
            ++found.snapshots;
            if (agents.size() < previous_count) {
              found.faults.push_back("count fell from " + std::to_string(previous_count) + " to " +
                                     std::to_string(agents.size()));
            }
            previous_count = agents.size();
            check_snapshot(agents, found);
          }
        });
  }

  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) {
    thread.join();
  }

  const std::vector<Agent> final_agents = snapshot(fleet);
  EXPECT_EQ(final_agents.size(), static_cast<std::size_t>(writer_count) * registrations_per_writer);
  ReaderFindings final_check;
  check_snapshot(final_agents, final_check);
  EXPECT_TRUE(final_check.faults.empty()) << final_check.faults.front();
  for (const ReaderFindings& found : findings) {
    EXPECT_GE(found.snapshots, 1);
    EXPECT_TRUE(found.faults.empty())
        << found.faults.size()
        << " faults, first: " << (found.faults.empty() ? "" : found.faults.front());
  }
}

// Two numbers that every writer raises together. A holder of the lock that ever sees them differ
// shared the value with a writer in the middle of its update: the lock let two holders overlap.
struct Pair {
  long first = 0;
  long second = 0;
};

// Runs writers and readers on one fresh value, all released at once so that their first locks
// collide, as they do when a new record is handed to several threads. Returns the overlaps seen.
long overlaps_on_a_fresh_pair() {
  constexpr int pair_writers = 3;
  constexpr int updates_per_writer = 200;
  constexpr int pair_readers = 2;
  const auto pair = make_shared_locked<Pair>();
  std::atomic<bool> go{false};
  std::atomic<int> writers_running{pair_writers};
  std::atomic<long> overlaps{0};
  std::vector<std::thread> threads;
  threads.reserve(pair_writers + pair_readers);
  for (int w = 0; w < pair_writers; ++w) {
    threads.emplace_back([&] {
      while (!go.load(std::memory_order_acquire)) {
      }
      for (int update = 0; update < updates_per_writer; ++update) {
        pair.write([&overlaps](Pair& p) {
          if (p.first != p.second) {
            overlaps.fetch_add(1, std::memory_order_relaxed);
          }
          ++p.first;
          // Widen the window another holder would fall into, without giving up the processor.
          for (int spin = 0; spin < 50; ++spin) {
            std::atomic_signal_fence(std::memory_order_seq_cst);
          }
          ++p.second;
        });
      }
      writers_running.fetch_sub(1, std::memory_order_release);
    });
  }
  for (int r = 0; r < pair_readers; ++r) {
    threads.emplace_back([&] {
      while (!go.load(std::memory_order_acquire)) {
      }
      while (writers_running.load(std::memory_order_acquire) > 0) {
        if (!pair.read([](const Pair& p) { return p.first == p.second; })) {
          overlaps.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
  }
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(pair.read([](const Pair& p) { return p.second; }),
            static_cast<long>(pair_writers) * updates_per_writer);
  return overlaps.load();
}

TEST(ConcurrencyStress, AWriterNeverSharesTheLockWithAnotherHolder) {
  constexpr int rounds = 100;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(overlaps_on_a_fresh_pair(), 0);
  }
}

// A value that records its destruction: how often, on which thread, and what it held then.
struct DestructionRecord {
  std::atomic<int> destructions{0};
  std::thread::id destroyed_on;
  long final_total = -1;
};

struct Counted {
  DestructionRecord* record;
  long total = 0;

  explicit Counted(DestructionRecord* r) : record(r) {}
  Counted(const Counted&) = delete;
  Counted(Counted&&) = delete;
  Counted& operator=(const Counted&) = delete;
  Counted& operator=(Counted&&) = delete;
  ~Counted() {
    record->destroyed_on = std::this_thread::get_id();
    record->final_total = total;
    record->destructions.fetch_add(1);
  }
};

TEST(ConcurrencyStress, ValueIsDestroyedOnceWhenTheLastHandleGoesOnAnotherThread) {
  constexpr int thread_count = 4;
  constexpr int rounds = 2000;
  DestructionRecord record;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  {
    const auto value = make_shared_locked<Counted>(&record);
    for (int t = 0; t < thread_count; ++t) {
      threads.emplace_back([handle = value, &go]() mutable {
        while (!go.load(std::memory_order_acquire)) {
          std::this_thread::yield();
        }
        for (int round = 0; round < rounds; ++round) {
          // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): copies come and go
          const SharedLocked<Counted> copy = handle;
          copy.write([](Counted& c) { ++c.total; });
          (void)copy.read([](const Counted& c) { return c.total; });
        }
        const SharedLocked<Counted> released_here = std::move(handle);
      });
    }
  }  // the creating thread's handle is gone before any worker starts
  EXPECT_EQ(record.destructions.load(), 0) << "workers still hold handles";
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(record.destructions.load(), 1);
  EXPECT_NE(record.destroyed_on, std::this_thread::get_id());
  EXPECT_EQ(record.final_total, static_cast<long>(thread_count) * rounds)
      << "the destroying thread must see every write made through other handles";
}

}  // namespace
}  // namespace kestravon
