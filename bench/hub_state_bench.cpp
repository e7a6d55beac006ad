// Benchmarks of the hub state beside an idiomatic C++ fleet (a shared_ptr to a shared_mutex and a
// std::vector of records with std::string fields): registering agents into a new fleet, taking
// snapshots, and snapshots taken by one or two readers while a writer registers.
//
// Each benchmark reports, per agent: time, minor page faults, and peak memory (the growth of the
// process's resident high-water mark over what it held before, so growth copies count too).
// Run one benchmark per process for figures that do not depend on what ran before it:
// bench/scale.sh does that and prints the tables of doc/benchmarks.md. From the bench build's
// bench/: kestravon_hub_state_bench --benchmark_filter='^register/ours/short/100000$'
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hub/agent_fleet.hpp"

namespace kestravon {
namespace {

// The hub's own fleet.
struct Ours {
  using Fleet = AgentFleet;
  static Fleet make() { return make_agent_fleet(); }
  static void add(const Fleet& fleet, std::string_view id, std::string_view name) {
    register_agent(fleet, id, name, 1, 90'000);
  }
  static std::vector<Agent> snapshot(const Fleet& fleet) { return kestravon::snapshot(fleet); }
  static std::size_t copy_size(const Fleet& fleet) { return snapshot(fleet).size(); }
};

// What a C++ programmer would write first.
struct StdAgent {
  std::string id;
  std::string name;
  std::string status;
  std::uint64_t footprint_bytes = 0;
  std::uint8_t kind = 0;
};
struct StdFleetState {
  std::shared_mutex mutex;
  std::vector<StdAgent> agents;
};
struct StdBaseline {
  using Fleet = std::shared_ptr<StdFleetState>;
  static Fleet make() { return std::make_shared<StdFleetState>(); }
  static void add(const Fleet& fleet, std::string_view id, std::string_view name) {
    const std::unique_lock lock(fleet->mutex);
    fleet->agents.push_back(StdAgent{.id = std::string(id),
                                     .name = std::string(name),
                                     .status = std::string(agent_status_on_registration),
                                     .footprint_bytes = 90'000,
                                     .kind = 1});
  }
  static std::vector<StdAgent> snapshot(const Fleet& fleet) {
    const std::shared_lock lock(fleet->mutex);
    return fleet->agents;
  }
  static std::size_t copy_size(const Fleet& fleet) { return snapshot(fleet).size(); }
};

constexpr std::string_view bench_id = "agent_bench_01";
// A name that fits inside our records, and one that does not (48 bytes).
constexpr std::string_view short_name = "Benchmark Sentinel";
constexpr std::string_view long_name = "Benchmark Sentinel with a forty-eight byte name.";
static_assert(long_name.size() == 48);

long minor_page_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or 0 where there is none.
long status_kib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) {
      return std::stol(line.substr(field.size()));
    }
  }
  return 0;
}

// Starts a fresh resident high-water mark (Linux: writing 5 to clear_refs resets it).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Measure {
  long faults_before = minor_page_faults();
  long rss_before_kib = (reset_peak_memory(), status_kib("VmRSS:"));

  void print(std::int64_t agents) const {
    const double peak = static_cast<double>(status_kib("VmHWM:") - rss_before_kib) * 1024.0;
    std::printf(
        "faults_per_agent=%.4f peak_bytes_per_agent=%.1f\n",
        static_cast<double>(minor_page_faults() - faults_before) / static_cast<double>(agents),
        peak / static_cast<double>(agents));
  }

  void report(benchmark::State& state, std::int64_t agents) const {
    const auto per_agent = [&](double total) {
      return total / static_cast<double>(agents) / static_cast<double>(state.iterations());
    };
    state.counters["per_agent"] = benchmark::Counter(
        static_cast<double>(agents),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["faults_per_agent"] =
        per_agent(static_cast<double>(minor_page_faults() - faults_before));
    state.counters["peak_bytes_per_agent"] =
        static_cast<double>(status_kib("VmHWM:") - rss_before_kib) * 1024.0 /
        static_cast<double>(agents);
  }
};

template <typename Impl>
void fill(const typename Impl::Fleet& fleet, std::int64_t count, std::string_view name) {
  for (std::int64_t i = 0; i < count; ++i) {
    Impl::add(fleet, bench_id, name);
  }
}

// Time per registration, over fleets grown from empty to `count` agents.
template <typename Impl>
void register_agents(benchmark::State& state, std::string_view name) {
  const std::int64_t count = state.range(0);
  const Measure measure;
  for (auto _ : state) {
    const typename Impl::Fleet fleet = Impl::make();
    fill<Impl>(fleet, count, name);
    benchmark::DoNotOptimize(fleet);
  }
  measure.report(state, count);
}

// Time per agent copied, for snapshots of a fleet of `count` agents.
template <typename Impl>
void snapshot_fleet(benchmark::State& state, std::string_view name) {
  const std::int64_t count = state.range(0);
  const typename Impl::Fleet fleet = Impl::make();
  fill<Impl>(fleet, count, name);
  const Measure measure;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Impl::copy_size(fleet));
  }
  measure.report(state, count);
}

// Snapshots of a 100,000-agent fleet by one or two readers while a writer keeps registering,
// pausing 20 µs between registrations so the fleet grows slowly. Throughput is counted in agents
// copied, so growth neither flatters nor hides anything.
template <typename Impl>
struct Contended {
  static inline std::unique_ptr<typename Impl::Fleet> fleet;
  static inline std::atomic<bool> stop{false};
  static inline std::thread writer;

  static void start(const benchmark::State& /*state*/) {
    fleet = std::make_unique<typename Impl::Fleet>(Impl::make());
    fill<Impl>(*fleet, 100'000, short_name);
    stop = false;
    writer = std::thread([shared = *fleet] {
      while (!stop.load(std::memory_order_relaxed)) {
        Impl::add(shared, "agent_writer_01", "Concurrent Writer");
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  static void finish(const benchmark::State& /*state*/) {
    stop = true;
    writer.join();
    fleet.reset();
  }
  static void run(benchmark::State& state) {
    const typename Impl::Fleet local = *fleet;
    std::int64_t agents_copied = 0;
    for (auto _ : state) {
      agents_copied += static_cast<std::int64_t>(Impl::copy_size(local));
    }
    state.SetItemsProcessed(agents_copied);
  }
};

void with_fleet_sizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t size : {10, 1'000, 100'000, 1'000'000}) {
    benchmark->Arg(size);
  }
}

template <typename Impl>
void register_all(const char* impl) {
  for (const auto& [label, name] : {std::pair{"short", short_name}, std::pair{"long", long_name}}) {
    benchmark::RegisterBenchmark(
        (std::string("register/") + impl + "/" + label).c_str(),
        [name = name](benchmark::State& state) { register_agents<Impl>(state, name); })
        ->Apply(with_fleet_sizes)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        (std::string("snapshot/") + impl + "/" + label).c_str(),
        [name = name](benchmark::State& state) { snapshot_fleet<Impl>(state, name); })
        ->Apply(with_fleet_sizes)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark((std::string("snapshot_while_writing/") + impl).c_str(),
                               Contended<Impl>::run)
      ->Setup(Contended<Impl>::start)
      ->Teardown(Contended<Impl>::finish)
      ->Threads(1)
      ->Threads(2)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace
}  // namespace kestravon

namespace kestravon {
namespace {

// One build (and, for "snapshot", one snapshot of it) in this fresh process: the page faults and
// the peak memory per agent that it cost, as a program that builds its fleet once pays them.
template <typename Impl>
int one_build(std::string_view op, std::string_view name, std::int64_t count) {
  if (op == "register") {
    const Measure measure;
    const typename Impl::Fleet fleet = Impl::make();
    fill<Impl>(fleet, count, name);
    measure.print(count);
  } else {
    const typename Impl::Fleet fleet = Impl::make();
    fill<Impl>(fleet, count, name);
    const Measure measure;
    const auto copy = Impl::snapshot(fleet);
    measure.print(count);
    benchmark::DoNotOptimize(copy.data());
  }
  return 0;
}

}  // namespace
}  // namespace kestravon

int main(int argc, char** argv) {
  // kestravon_hub_state_bench --one-build register|snapshot ours|std short|long COUNT
  const std::vector<std::string_view> args(argv, argv + argc);
  if (args.size() == 6 && args[1] == "--one-build") {
    const std::string_view name = args[4] == "long" ? kestravon::long_name : kestravon::short_name;
    const std::int64_t count = std::stoll(std::string(args[5]));
    return args[3] == "std" ? kestravon::one_build<kestravon::StdBaseline>(args[2], name, count)
                            : kestravon::one_build<kestravon::Ours>(args[2], name, count);
  }
  kestravon::register_all<kestravon::Ours>("ours");
  kestravon::register_all<kestravon::StdBaseline>("std");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
