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
# Needs the bench build (cmake --workflow --preset bench) and cargo, which builds the Rust fleet
# (the machine's own, or tools/setup-debian.sh rust). Exits 2, saying why, when a figure could not be
# measured.
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
could_not() { echo "scale.sh: could not run: $*" >&2; exit 2; }
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
bench_folder=$(build_folder bench)
bench=$root/$bench_folder/bench/kestravon_hub_state_bench
sizes=(10 1000 100000 1000000)
if [ "${1:-}" = --quick ]; then
  sizes=(10)
  set -- 1
fi
repetitions=${1:-5}
[ -x "$bench" ] || could_not "no $bench: build it first: cmake --workflow --preset bench"
rust=$root/bench/rust_fleet/target/release/rust_fleet
command -v cargo >/dev/null || could_not "the Rust column needs cargo: tools/setup-debian.sh rust"
(cd "$root/bench/rust_fleet" && cargo build --release --offline --quiet)
# shellcheck source=bench/measured.sh
. "$root/bench/measured.sh"
measured "$bench"
measured "$rust"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
impls=(ours std rust)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Nanoseconds per agent of one run of one benchmark: OP IMPL NAMES SIZE. A run that gives no figure
# (a benchmark the filter does not find, a program that stopped) could not measure.
time_per_agent() {
  local said figure
  if [ "$2" = rust ]; then
    said=$("$rust" time "$1" "$3" "$4") || could_not "$rust time $*"
    figure=$(sed -n 's/per_agent_ns=//p' <<<"$said")
  else
    said=$("$bench" --benchmark_filter="^$1/$2/$3/$4\$" --benchmark_format=csv 2>/dev/null) ||
      could_not "$bench --benchmark_filter=^$1/$2/$3/$4\$"
    figure=$(benchmark_column "$1/$2/$3/$4" per_agent <<<"$said")
    [[ "$figure" =~ ^[0-9.e+-]+$ ]] || could_not "no time for $*: '$said'"
    figure=$(awk -v seconds="$figure" 'BEGIN { printf "%.1f\n", seconds * 1e9 }')
  fi
  [[ "$figure" =~ ^[0-9.]+$ ]] || could_not "no time for $*: '$said'"
  echo "$figure"
}

# A column of one benchmark's row in Google Benchmark's CSV (standard input), by the column's name:
# nothing when there is no such row or column, or when the benchmark reports an error.
benchmark_column() {  # NAME COLUMN
  python3 -c '
import csv, sys
name, column = sys.argv[1:]
for row in csv.DictReader(sys.stdin):
    if row.get("name") == name and row.get("error_occurred", "") in ("", "false") and row.get(column):
        print(row[column])
        break' "$@"
}

# "faults peak" per agent of one build in a fresh process: OP IMPL NAMES SIZE.
one_build() {
  local said figures
  if [ "$2" = rust ]; then
    said=$("$rust" one-build "$1" "$3" "$4") || could_not "$rust one-build $*"
  else
    said=$("$bench" --one-build "$@") || could_not "$bench --one-build $*"
  fi
  figures=$(sed -n 's/faults_per_agent=\([^ ]*\) peak_bytes_per_agent=\([^ ]*\)/\1 \2/p' <<<"$said")
  [[ "$figures" =~ ^[0-9.]+\ [0-9.]+$ ]] || could_not "no faults and peak for $*: '$said'"
  echo "$figures"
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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
least() { printf '%s\n' "$@" | sort -g | head -n 1; }
# One cell per implementation: "ours / C++ / Rust".
cells() {
  local what=$1 op=$2 names=$3 size=$4 out="" impl
  for impl in "${impls[@]}"; do out+="${out:+ / }${result[$op,$impl,$names,$size,$what]}"; done
  printf '%s' "$out"
}

rust_version=$(rustc --version)
echo "Medians of $repetitions processes each. Cells: ours / C++ / Rust (${rust_version% (*}, the standard library only)."
for op in register snapshot; do
  echo
  echo "| \`$op\` | agents | ns per agent | ours ÷ fastest peer | faults per agent | peak bytes per agent |"
  echo "|---|---:|---:|---:|---:|---:|"
  for names in short long; do
    for size in "${sizes[@]}"; do
      peer_times=()
      for impl in "${impls[@]:1}"; do peer_times+=("${result[$op,$impl,$names,$size,time]}"); done
      fastest_peer=$(least "${peer_times[@]}")
      times=$(cells time "$op" "$names" "$size")
      against=$(ratio "${result[$op,ours,$names,$size,time]}" "$fastest_peer")
      faults=$(cells faults "$op" "$names" "$size")
      peaks=$(cells peak "$op" "$names" "$size")
      printf '| %s names | %s | %s | %s | %s | %s |\n' "$names" "$size" "$times" "$against" "$faults" "$peaks"
    done
  done
done

# Agents copied per second by snapshots while a writer registers: THREADS IMPL.
copied_per_second() {
  local said figure
  said=$("$bench" --benchmark_filter="^snapshot_while_writing/$2/real_time/threads:$1\$" \
    --benchmark_format=csv 2>/dev/null) || could_not "$bench: snapshot_while_writing/$2 with $1 readers"
  figure=$(benchmark_column "snapshot_while_writing/$2/real_time/threads:$1" items_per_second <<<"$said")
  [[ "$figure" =~ ^[0-9.e+]+$ ]] || could_not "no rate for snapshot_while_writing/$2 with $1 readers: '$said'"
  echo "$figure"
}

echo
echo "| snapshots of 100,000 agents while a writer registers | ours, agents copied/s | C++, agents copied/s | ratio |"
echo "|---|---:|---:|---:|"
for threads in 1 2; do
  for impl in ours std; do : >"$work/scale-$impl"; done
  for ((r = 0; r < repetitions; r++)); do
    for impl in ours std; do
      copied_per_second "$threads" "$impl" >>"$work/scale-$impl"
    done
  done
  o=$(median <"$work/scale-ours")
  s=$(median <"$work/scale-std")
  readers="$threads readers"
  [ "$threads" = 1 ] && readers="1 reader"
  against=$(ratio "$o" "$s")
  printf '| %s | %.3g | %.3g | %s |\n' "$readers" "$o" "$s" "$against"
done
