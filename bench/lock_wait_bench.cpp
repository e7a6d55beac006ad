// How long one side of a hub lock waits while the other side keeps it busy, for the hub's own
// lock beside the system's. A plain program, so it runs on every target (under Wine too):
//
//   kestravon_lock_wait_bench [seconds per scenario, default 3] [agents in the fleet, default 2000]
//
// Scenarios, each with 1, 2, 4 and 8 contenders that never pause:
//   - a registration (append under the exclusive lock; the agent is taken out again in the same
//     turn, so the fleet keeps its size) behind readers copying the whole fleet;
//   - a snapshot (copy under the shared lock) behind writers each updating one agent in place.
// A wait is the time from asking for the lock to holding it. A registration or snapshot still
// waiting when the scenario's time is up is counted with the wait it has had so far. Last, the
// uncontended cost of taking and letting go of each lock.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "hub/agent_fleet.hpp"
#include "hub/rw_lock.hpp"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace kestravon {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(_WIN32)
// The system's slim reader-writer lock, which promises no order between waiters.
class SystemLock {
 public:
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  void lock_shared() { AcquireSRWLockShared(&lock_); }
  void unlock_shared() { ReleaseSRWLockShared(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
};
constexpr const char* system_lock_name = "SRWLOCK";
#else
using SystemLock = std::shared_mutex;
constexpr const char* system_lock_name = "std::shared_mutex";
#endif

// The fleet as the hub keeps it, behind a lock chosen by the benchmark.
template <typename Lock>
struct GuardedFleet {
  Lock lock;
  std::vector<Agent> agents;
};

Agent bench_agent() {
  return Agent{.id = Text("agent_bench_01"),
               .name = Text("Benchmark Sentinel"),
               .status = Text(agent_status_on_registration),
               .footprint_bytes = 90'000,
               .kind = 1};
}

// A registration, whose agent is taken out again in the same turn so that the fleet keeps its
// size however many registrations get through.
template <typename Lock>
void register_and_retire(GuardedFleet<Lock>& fleet, Clock::time_point& got_in) {
  const std::unique_lock held(fleet.lock);
  got_in = Clock::now();
  fleet.agents.push_back(bench_agent());
  fleet.agents.pop_back();
}

template <typename Lock>
std::vector<Agent> snapshot_of(GuardedFleet<Lock>& fleet, Clock::time_point& got_in) {
  const std::shared_lock held(fleet.lock);
  got_in = Clock::now();
  return fleet.agents;
}

struct Waits {
  std::vector<double> microseconds;  // one per completed operation, plus one still waiting
  long completed = 0;
};

struct Summary {
  long completed;
  double p99_us;
  double worst_us;
};

Summary summarise(Waits waits) {
  std::sort(waits.microseconds.begin(), waits.microseconds.end());
  if (waits.microseconds.empty()) {
    return {waits.completed, 0, 0};
  }
  const std::size_t p99 = (waits.microseconds.size() - 1) * 99 / 100;
  return {waits.completed, waits.microseconds[p99], waits.microseconds.back()};
}

// Runs `measured` again and again for `window` while `contenders` threads run `contend` without
// pause, and collects the measured operation's waits.
template <typename Contend, typename Measured>
Waits measure(int contenders, std::chrono::duration<double> window, Contend contend,
              Measured measured) {
  std::atomic<bool> stop{false};
  std::atomic<Clock::time_point::rep> asked_at{0};  // the pending wait's start; 0: none pending
  std::vector<std::thread> threads;
  for (int t = 0; t < contenders; ++t) {
    threads.emplace_back([&, t] {
      while (!stop.load(std::memory_order_relaxed)) {
        contend(t);
      }
    });
  }
  Waits waits;
  std::thread measuring([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const Clock::time_point asked = Clock::now();
      asked_at.store(asked.time_since_epoch().count());
      Clock::time_point got_in;
      measured(got_in);
      asked_at.store(0);
      if (stop.load()) {
        break;  // got in only because the contenders stopped: counted below as still waiting
      }
      waits.microseconds.push_back(
          std::chrono::duration<double, std::micro>(got_in - asked).count());
      ++waits.completed;
    }
  });
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(window);
  const Clock::time_point end = Clock::now();
  const Clock::time_point::rep pending = asked_at.load();
  stop.store(true);
  for (std::thread& thread : threads) {
    thread.join();
  }
  measuring.join();
  if (pending != 0) {
    const Clock::time_point asked{Clock::duration(pending)};
    waits.microseconds.push_back(
        std::chrono::duration<double, std::micro>(end - std::max(asked, start)).count());
  }
  return waits;
}

template <typename Lock>
GuardedFleet<Lock>* make_fleet(int agents) {
  auto* fleet = new GuardedFleet<Lock>;  // NOLINT(cppcoreguidelines-owning-memory)
  fleet->agents.assign(static_cast<std::size_t>(agents), bench_agent());
  return fleet;
}

template <typename Lock>
Summary registration_behind_readers(int readers, std::chrono::duration<double> window, int agents) {
  const std::unique_ptr<GuardedFleet<Lock>> fleet(make_fleet<Lock>(agents));
  return summarise(measure(
      readers, window,
      [&](int /*thread*/) {
        Clock::time_point ignored;
        const std::vector<Agent> copy = snapshot_of(*fleet, ignored);
        (void)copy.size();
      },
      [&](Clock::time_point& got_in) { register_and_retire(*fleet, got_in); }));
}

template <typename Lock>
Summary snapshot_behind_writers(int writers, std::chrono::duration<double> window, int agents) {
  const std::unique_ptr<GuardedFleet<Lock>> fleet(make_fleet<Lock>(agents));
  return summarise(measure(
      writers, window,
      [&](int thread) {
        const std::unique_lock held(fleet->lock);
        fleet->agents[static_cast<std::size_t>(thread)].footprint_bytes += 1;
      },
      [&](Clock::time_point& got_in) {
        const std::vector<Agent> copy = snapshot_of(*fleet, got_in);
        (void)copy.size();
      }));
}

template <typename Lock>
void uncontended_cost(const char* name) {
  constexpr long rounds = 5'000'000;
  Lock lock;
  const Clock::time_point start = Clock::now();
  for (long i = 0; i < rounds; ++i) {
    lock.lock();
    lock.unlock();
  }
  const Clock::time_point middle = Clock::now();
  for (long i = 0; i < rounds; ++i) {
    lock.lock_shared();
    lock.unlock_shared();
  }
  const Clock::time_point end = Clock::now();
  const auto per_pair = [](Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(rounds);
  };
  std::printf("| %s | %.1f ns | %.1f ns |\n", name, per_pair(middle - start),
              per_pair(end - middle));
}

void print_row(const char* scenario, int contenders, const Summary& ours, const Summary& system) {
  std::printf("| %s | %d | %ld | %.0f µs | %.0f µs | %ld | %.0f µs | %.0f µs |\n", scenario,
              contenders, ours.completed, ours.p99_us, ours.worst_us, system.completed,
              system.p99_us, system.worst_us);
  std::fflush(stdout);
}

}  // namespace
}  // namespace kestravon

int main(int argc, char** argv) {
  using namespace kestravon;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const double seconds = args.size() > 0 ? std::atof(args[0].c_str()) : 3.0;
  const int agents = args.size() > 1 ? std::atoi(args[1].c_str()) : 2000;
  const std::chrono::duration<double> window(seconds);

  std::printf("%.1f s per scenario, %d agents, %u hardware threads\n\n", seconds, agents,
              std::thread::hardware_concurrency());
  std::printf(
      "| waiting | contenders | RwLock: done | p99 wait | worst wait | %s: done | "
      "p99 wait | worst wait |\n",
      system_lock_name);
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const int readers : {1, 2, 4, 8}) {
    print_row("registration behind readers", readers,
              registration_behind_readers<RwLock>(readers, window, agents),
              registration_behind_readers<SystemLock>(readers, window, agents));
  }
  for (const int writers : {1, 2, 4, 8}) {
    print_row("snapshot behind writers", writers,
              snapshot_behind_writers<RwLock>(writers, window, agents),
              snapshot_behind_writers<SystemLock>(writers, window, agents));
  }
  std::printf("\n| lock | lock + unlock | lock_shared + unlock_shared |\n|---|---:|---:|\n");
  uncontended_cost<RwLock>("RwLock");
  uncontended_cost<SystemLock>(system_lock_name);
  return 0;
}
