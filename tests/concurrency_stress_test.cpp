// Concurrency stress on the shared hub records: writers registering while readers take
// snapshots, handles copied and released across threads. Checks properties of what every reader
// saw, not only that nothing crashed; run under ThreadSanitizer by the tsan preset. Sizes are
// kept small enough for that run to stay well under a minute.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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

// How many times `operation` completed on a thread of its own, out of `times`, while `pressure`
// ran without pause on `pressure_threads` other threads, before all were done or the deadline
// passed. The pressure stops only after that count is taken, so a starved operation shows up as
// a short count rather than a hang.
int completed_under_pressure(int pressure_threads, const std::function<void(int)>& pressure,
                             const std::function<void()>& operation, int times,
                             std::chrono::seconds deadline) {
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(pressure_threads) + 1);
  for (int t = 0; t < pressure_threads; ++t) {
    threads.emplace_back([&, t] {
      while (!stop.load(std::memory_order_acquire)) {
        pressure(t);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < times && !stop.load(std::memory_order_acquire); ++i) {
      operation();
      done.fetch_add(1, std::memory_order_release);
    }
  });
  const auto give_up_at = std::chrono::steady_clock::now() + deadline;
  while (done.load(std::memory_order_acquire) < times &&
         std::chrono::steady_clock::now() < give_up_at) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int completed = done.load(std::memory_order_acquire);
  stop.store(true, std::memory_order_release);
  for (std::thread& thread : threads) {
    thread.join();
  }
  return completed;
}

constexpr int fair_fleet_size = 200;
constexpr int fair_contenders = 6;
constexpr int fair_operations = 100;
// How long one contender keeps the lock at most: short, so a fair lock lets every operation
// through in well under a second, even under ThreadSanitizer or an emulator.
constexpr std::chrono::milliseconds fair_hold{2};
// Generous: a lock that lets one side shut the other out completes next to none in this time.
constexpr std::chrono::seconds fair_deadline{30};

AgentFleet fleet_of(int agents) {
  AgentFleet fleet = make_agent_fleet();
  for (int serial = 0; serial < agents; ++serial) {
    const std::string id = agent_id(0, serial);
    register_agent(fleet, id, agent_name(id), 0, static_cast<std::uint64_t>(serial));
  }
  return fleet;
}

TEST(LockFairness, RegistrationsGetInWhileReadersKeepArriving) {
  // The readers hand the lock on to one another: each stays until another reader has come in
  // (or fair_hold has passed), so the shared lock is never free. A lock that lets new readers
  // past a waiting writer keeps that writer out for as long as the readers go on.
  const AgentFleet fleet = fleet_of(fair_fleet_size);
  std::atomic<unsigned long> entries{0};
  const int completed = completed_under_pressure(
      fair_contenders,
      [&fleet, &entries](int /*thread*/) {
        const std::size_t seen = fleet.read([&entries](const AgentList& agents) {
          const unsigned long mine = entries.fetch_add(1) + 1;
          const auto leave_at = std::chrono::steady_clock::now() + fair_hold;
          while (entries.load() == mine && std::chrono::steady_clock::now() < leave_at) {
            std::this_thread::yield();
          }
          return agents.size();
        });
        EXPECT_GE(seen, static_cast<std::size_t>(fair_fleet_size));
      },
      [&fleet] { register_agent(fleet, "agent_new_01", "Newcomer", 1, 1); }, fair_operations,
      fair_deadline);
  EXPECT_EQ(completed, fair_operations);
  EXPECT_GE(snapshot(fleet).size(), static_cast<std::size_t>(fair_fleet_size + completed));
}

TEST(LockFairness, SnapshotsGetInWhileWritersKeepArriving) {
  // Every writer holds the lock for fair_hold, so writers are always queued. A lock that lets
  // every queued writer go before any reader keeps readers out for as long as writers go on.
  const AgentFleet fleet = fleet_of(fair_fleet_size);
  const int completed = completed_under_pressure(
      fair_contenders,
      [&fleet](int thread) {
        fleet.write([thread](AgentList& agents) {
          // Rewrites an agent in place, so the fleet keeps its size.
          agents[static_cast<std::size_t>(thread)].footprint_bytes += 1;
          std::this_thread::sleep_for(fair_hold);
        });
      },
      [&fleet] { EXPECT_EQ(snapshot(fleet).size(), static_cast<std::size_t>(fair_fleet_size)); },
      fair_operations, fair_deadline);
  EXPECT_EQ(completed, fair_operations);
}

TEST(LockFairness, ReadersHoldTheLockTogether) {
  // Each reader waits inside read() until the other is inside too: only a lock that lets
  // readers overlap lets both finish.
  const auto value = make_shared_locked<int>(0);
  std::atomic<int> inside{0};
  std::array<std::atomic<bool>, 2> met{};
  std::vector<std::thread> readers;
  readers.reserve(met.size());
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      value.read([&](const int& /*v*/) {
        inside.fetch_add(1);
        const auto give_up_at = std::chrono::steady_clock::now() + fair_deadline;
        while (inside.load() < 2 && std::chrono::steady_clock::now() < give_up_at) {
          std::this_thread::yield();
        }
        met[static_cast<std::size_t>(r)] = inside.load() == 2;
      });
    });
  }
  for (std::thread& reader : readers) {
    reader.join();
  }
  EXPECT_TRUE(met[0] && met[1]);
}

}  // namespace
}  // namespace kestravon
