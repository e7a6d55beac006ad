#!/usr/bin/env bash
# The hub state at every fleet size, beside an idiomatic C++ fleet (std::shared_ptr, std::shared_mutex,
# std::vector, std::string) and the same fleet in Rust with its standard
# library (bench/rust_fleet: Arc<RwLock<Vec<Agent>>>, String fields, a snapshot is a clone), and
# prints the tables in Markdown (bench/record.sh writes them into doc/benchmarks.md).
#   bench/scale.sh [REPETITIONS]     (default 5)
#   bench/scale.sh --quick           one repetition, the smallest fleet: shows that it works
# Every figure comes from a process of its own, so no measurement inherits another's heap:
#   - time per agent: Google Benchmark's repeated rounds (build and drop a fleet, or take and drop
#     a snapshot), the median over REPETITIONS processes, ours and the baseline alternated;
#   - page faults and peak memory per agent: one build (or one snapshot) in a fresh process, as a
#     program that builds its fleet once pays them; the median over REPETITIONS processes.
# Needs the bench preset's build: cmake --workflow --preset bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/build-bench/bench/kestravon_hub_state_bench
sizes=(10 1000 100000 1000000)
if [ "${1:-}" = --quick ]; then
  sizes=(10)
  set -- 1
fi
repetitions=${1:-5}
[ -x "$bench" ] || { echo "scale.sh: build it first: cmake --workflow --preset bench" >&2; exit 2; }
rust=$root/bench/rust_fleet/target/release/rust_fleet
# shellcheck source=bench/measured.sh
. "$root/bench/measured.sh"
measured "$bench"
# The Rust fleet by its sources: CI's quick run goes without cargo, so builds no program to compare.
for source in "$root/bench/rust_fleet/Cargo.toml" "$root/bench/rust_fleet/Cargo.lock" "$root/bench/rust_fleet/src/main.rs"; do
  measured "$source"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
impls=(ours std)
# The Rust column needs cargo (tools/setup-debian.sh rust); only the quick run, which measures
# nothing, goes without it.
if command -v cargo >/dev/null; then
  (cd "$root/bench/rust_fleet" && cargo build --release --offline --quiet)
  impls+=(rust)
elif [ "${#sizes[@]}" -gt 1 ]; then
  echo "scale.sh: the Rust column needs cargo: tools/setup-debian.sh rust" >&2
  exit 2
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Nanoseconds per agent of one run of one benchmark: OP IMPL NAMES SIZE.
time_per_agent() {
  if [ "$2" = rust ]; then
    "$rust" time "$1" "$3" "$4" | sed -n 's/per_agent_ns=//p'
  else
    "$bench" --benchmark_filter="^$1/$2/$3/$4\$" --benchmark_format=csv 2>/dev/null |
      awk -F, 'NR == 2 { printf "%.1f\n", $NF * 1e9 }'
  fi
}

# "faults peak" per agent of one build in a fresh process: OP IMPL NAMES SIZE.
one_build() {
  if [ "$2" = rust ]; then
    "$rust" one-build "$1" "$3" "$4"
  else
    "$bench" --one-build "$@"
  fi | sed -n 's/faults_per_agent=\([^ ]*\) peak_bytes_per_agent=\([^ ]*\)/\1 \2/p'
}

declare -A result
for names in short long; do
  for size in "${sizes[@]}"; do
    for op in register snapshot; do
      for impl in "${impls[@]}"; do : >"$work/scale-$impl"; : >"$work/scale-$impl-build"; done
      for ((r = 0; r < repetitions; r++)); do
        for impl in "${impls[@]}"; do
          time_per_agent "$op" "$impl" "$names" "$size" >>"$work/scale-$impl"
          one_build "$op" "$impl" "$names" "$size" >>"$work/scale-$impl-build"
        done
      done
      for impl in "${impls[@]}"; do
        result[$op,$impl,$names,$size,time]=$(median <"$work/scale-$impl")
        result[$op,$impl,$names,$size,faults]=$(cut -d' ' -f1 "$work/scale-$impl-build" | median)
        result[$op,$impl,$names,$size,peak]=$(cut -d' ' -f2 "$work/scale-$impl-build" | median)
      done
    done
  done
done
rm -f "$work"/scale-*

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
least() { printf '%s\n' "$@" | sort -g | head -n 1; }
# One cell per implementation: "ours / C++ / Rust".
cells() {
  local what=$1 op=$2 names=$3 size=$4 out="" impl
  for impl in "${impls[@]}"; do out+="${out:+ / }${result[$op,$impl,$names,$size,$what]}"; done
  printf '%s' "$out"
}

peers="C++"
[ ${#impls[@]} -gt 2 ] && peers="C++ / Rust ($(rustc --version | cut -d' ' -f1-2), the standard library only)"
echo "Medians of $repetitions processes each. Cells: ours / $peers."
for op in register snapshot; do
  echo
  echo "| \`$op\` | agents | ns per agent | ours ÷ fastest peer | faults per agent | peak bytes per agent |"
  echo "|---|---:|---:|---:|---:|---:|"
  for names in short long; do
    for size in "${sizes[@]}"; do
      peer_times=()
      for impl in "${impls[@]:1}"; do peer_times+=("${result[$op,$impl,$names,$size,time]}"); done
      printf '| %s names | %s | %s | %s | %s | %s |\n' "$names" "$size" "$(cells time "$op" "$names" "$size")" \
        "$(ratio "${result[$op,ours,$names,$size,time]}" "$(least "${peer_times[@]}")")" \
        "$(cells faults "$op" "$names" "$size")" "$(cells peak "$op" "$names" "$size")"
    done
  done
done

echo
echo "| snapshots of 100,000 agents while a writer registers | ours, agents copied/s | C++, agents copied/s | ratio |"
echo "|---|---:|---:|---:|"
for threads in 1 2; do
  for impl in ours std; do : >"$work/scale-$impl"; done
  for ((r = 0; r < repetitions; r++)); do
    for impl in ours std; do
      "$bench" --benchmark_filter="^snapshot_while_writing/$impl/real_time/threads:$threads\$" \
        --benchmark_format=csv 2>/dev/null | awk -F, 'NR == 2 { print $7 }' >>"$work/scale-$impl"
    done
  done
  o=$(median <"$work/scale-ours")
  s=$(median <"$work/scale-std")
  printf '| %s reader%s | %.3g | %.3g | %s |\n' "$threads" "$([ "$threads" = 1 ] || echo s)" "$o" "$s" "$(ratio "$o" "$s")"
done
rm -f "$work"/scale-*
