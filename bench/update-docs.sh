#!/usr/bin/env bash
# Measures everything again and rewrites every table in doc/benchmarks.md. Builds what the tables
# measure first: every target (its workflow; the README's target its program), and the bench and
# bench-plain builds. Building every target takes most of an hour on 2 cores the first time (Zig
# builds its runtime libraries for each); the measuring then some ten minutes. Run it on a quiet
# machine, since all but the instruction counts and sizes are timings, from a tree with nothing
# uncommitted (each table is stamped with the commit), and commit doc/benchmarks.md after it.
#   bench/update-docs.sh
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
# From the table of targets: the .deb this machine runs, whose program startup.sh measures; the
# Windows program that runs under Wine here, whose lock waits are measured; every target, for the
# sizes.
deb_target=$(targets role deb)
readme_target=$(targets role readme)
wine_target=$(targets role wine)
wine_folder=$(build_folder "$wine_target")
bench_folder=$(build_folder bench)
every=$(targets list)
all_targets=$(paste -sd, <<<"$every")

for build in bench bench-plain; do
  cmake --workflow --preset "$build" >/dev/null
done
while IFS= read -r target; do
  if [ "$target" = "$readme_target" ]; then
    cmake --preset "$target" >/dev/null
    cmake --build --preset "$target" --target kestravon-hub >/dev/null
  else
    cmake --workflow --preset "$target" >/dev/null
  fi
done <<<"$every"

bench/record.sh startup "bench,bench-plain,$deb_target" bench/startup.sh
bench/record.sh toolchains "$all_targets" bench/toolchains.sh
bench/record.sh hub-state bench bench/scale.sh
bench/record.sh lock-wait-linux bench "$bench_folder/bench/kestravon_lock_wait_bench" 3 2000
WINEPREFIX=$root/$wine_folder/wineprefix \
  bench/record.sh lock-wait-windows "$wine_target" tools/wine-run.sh "$wine_folder/bench/kestravon_lock_wait_bench.exe" 3 2000
