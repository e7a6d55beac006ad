// Benchmarks of the hub state: registering agents, taking fleet snapshots, and snapshots taken
// while a writer registers. Run: build-bench/bench/kestravon_hub_state_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hub/agent_fleet.hpp"

namespace kestravon {
namespace {

// Realistic texts: an id that fits inside the record and a name that does too.
void fill(const AgentFleet& fleet, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    register_agent(fleet, "agent_bench_01", "Benchmark Sentinel", 1, 90'000);
  }
}

long minor_page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Time per agent, and the page faults per agent that explain most of it once the list outgrows
// memory the process already has: fresh pages cost a fault each, and a fault is slow on a VM.
void count_per_agent(benchmark::State& state, std::int64_t count, long faults) {
  state.counters["per_agent"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
  state.counters["faults_per_agent"] = static_cast<double>(faults) / static_cast<double>(count) /
                                       static_cast<double>(state.iterations());
}

void with_fleet_sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size : {10, 1'000, 100'000, 1'000'000}) {
    benchmark->Arg(size);
  }
}

// Time per registration, over fleets grown from empty to `count` agents.
void register_agents(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const long faults_before = minor_page_faults();
  for (auto _ : state) {
    const AgentFleet fleet = make_agent_fleet();
    fill(fleet, count);
    benchmark::DoNotOptimize(fleet);
  }
  count_per_agent(state, count, minor_page_faults() - faults_before);
}
BENCHMARK(register_agents)->Apply(with_fleet_sizes)->Unit(benchmark::kMicrosecond);

// Time per agent copied, for snapshots of a fleet of `count` agents.
void snapshot_fleet(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const AgentFleet fleet = make_agent_fleet();
  fill(fleet, count);
  const long faults_before = minor_page_faults();
  for (auto _ : state) {
    std::vector<Agent> agents = snapshot(fleet);
    benchmark::DoNotOptimize(agents.data());
  }
  count_per_agent(state, count, minor_page_faults() - faults_before);
}
BENCHMARK(snapshot_fleet)->Apply(with_fleet_sizes)->Unit(benchmark::kMicrosecond);

// Snapshots of a 1,000-agent fleet by one or two readers while a writer keeps registering. The
// writer pauses between registrations so the fleet grows slowly; throughput is counted in agents
// copied, so growth does not flatter or hide anything.
struct ContendedFleet {
  std::unique_ptr<AgentFleet> fleet;
  std::atomic<bool> stop{false};
  std::thread writer;
};
ContendedFleet contended;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void start_writer(const benchmark::State& /*state*/) {
  contended.fleet = std::make_unique<AgentFleet>(make_agent_fleet());
  fill(*contended.fleet, 1000);
  contended.stop = false;
  contended.writer = std::thread([fleet = *contended.fleet] {
    while (!contended.stop.load(std::memory_order_relaxed)) {
      register_agent(fleet, "agent_writer_01", "Concurrent Writer", 2, 80'000);
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });
}

void stop_writer(const benchmark::State& /*state*/) {
  contended.stop = true;
  contended.writer.join();
  contended.fleet.reset();
}

void snapshot_while_writing(benchmark::State& state) {
  const AgentFleet fleet = *contended.fleet;
  std::int64_t agents_copied = 0;
  for (auto _ : state) {
    std::vector<Agent> agents = snapshot(fleet);
    agents_copied += static_cast<std::int64_t>(agents.size());
    benchmark::DoNotOptimize(agents.data());
  }
  state.SetItemsProcessed(agents_copied);
}
BENCHMARK(snapshot_while_writing)
    ->Setup(start_writer)
    ->Teardown(stop_writer)
    ->Threads(1)
    ->Threads(2)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestravon

BENCHMARK_MAIN();
