#!/usr/bin/env bash
# The hub state at every fleet size, beside an idiomatic C++ fleet (std::shared_ptr, std::shared_mutex,
# std::vector, std::string), and prints the README's tables in Markdown.
#   bench/scale.sh [REPETITIONS]     (default 5)
# Every figure comes from a process of its own, so no measurement inherits another's heap:
#   - time per agent: Google Benchmark's repeated rounds (build and drop a fleet, or take and drop
#     a snapshot), the median over REPETITIONS processes, ours and the baseline alternated;
#   - page faults and peak memory per agent: one build (or one snapshot) in a fresh process, as a
#     program that builds its fleet once pays them; the median over REPETITIONS processes.
# Needs the bench preset's build: cmake --workflow --preset bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/build-bench/bench/kestravon_hub_state_bench
repetitions=${1:-5}
[ -x "$bench" ] || { echo "scale.sh: build it first: cmake --workflow --preset bench" >&2; exit 2; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Nanoseconds per agent of one Google Benchmark run of one benchmark.
time_per_agent() {
  "$bench" --benchmark_filter="^$1\$" --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 2 { printf "%.1f\n", $NF * 1e9 }'
}

# "faults peak" per agent of one build in a fresh process.
one_build() {
  "$bench" --one-build "$@" | sed -n 's/faults_per_agent=\([^ ]*\) peak_bytes_per_agent=\([^ ]*\)/\1 \2/p'
}

declare -A result
for names in short long; do
  for size in 10 1000 100000 1000000; do
    for op in register snapshot; do
      for impl in ours std; do : >"/tmp/kestravon-scale-$impl"; : >"/tmp/kestravon-scale-$impl-build"; done
      for ((r = 0; r < repetitions; r++)); do
        for impl in ours std; do
          time_per_agent "$op/$impl/$names/$size" >>"/tmp/kestravon-scale-$impl"
          one_build "$op" "$impl" "$names" "$size" >>"/tmp/kestravon-scale-$impl-build"
        done
      done
      for impl in ours std; do
        result[$op,$impl,$names,$size,time]=$(median <"/tmp/kestravon-scale-$impl")
        result[$op,$impl,$names,$size,faults]=$(cut -d' ' -f1 "/tmp/kestravon-scale-$impl-build" | median)
        result[$op,$impl,$names,$size,peak]=$(cut -d' ' -f2 "/tmp/kestravon-scale-$impl-build" | median)
      done
    done
  done
done
rm -f /tmp/kestravon-scale-*

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores of $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1),"
echo "Linux $(uname -r); medians of $repetitions processes each."
for op in register snapshot; do
  echo
  echo "| \`$op\` | names | agents | ours, ns/agent | C++, ns/agent | ratio | ours, faults/agent | C++, faults/agent | ours, peak B/agent | C++, peak B/agent |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for names in short long; do
    for size in 10 1000 100000 1000000; do
      o=${result[$op,ours,$names,$size,time]}
      s=${result[$op,std,$names,$size,time]}
      printf '| | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$names" "$size" "$o" "$s" "$(ratio "$o" "$s")" \
        "${result[$op,ours,$names,$size,faults]}" "${result[$op,std,$names,$size,faults]}" \
        "${result[$op,ours,$names,$size,peak]}" "${result[$op,std,$names,$size,peak]}"
    done
  done
done

echo
echo "| snapshots of 100,000 agents while a writer registers | ours, agents copied/s | C++, agents copied/s | ratio |"
echo "|---|---:|---:|---:|"
for threads in 1 2; do
  for impl in ours std; do : >"/tmp/kestravon-scale-$impl"; done
  for ((r = 0; r < repetitions; r++)); do
    for impl in ours std; do
      "$bench" --benchmark_filter="^snapshot_while_writing/$impl/real_time/threads:$threads\$" \
        --benchmark_format=csv 2>/dev/null | awk -F, 'NR == 2 { print $7 }' >>"/tmp/kestravon-scale-$impl"
    done
  done
  o=$(median <"/tmp/kestravon-scale-ours")
  s=$(median <"/tmp/kestravon-scale-std")
  printf '| %s reader%s | %.3g | %.3g | %s |\n' "$threads" "$([ "$threads" = 1 ] || echo s)" "$o" "$s" "$(ratio "$o" "$s")"
done
rm -f /tmp/kestravon-scale-*
