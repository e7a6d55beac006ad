#!/usr/bin/env bash
# Measures everything again and rewrites every table in doc/benchmarks.md. Builds what the tables
# measure first: every target (its workflow; the README's target its program), and the bench and
# bench-plain builds. Building every target takes most of an hour on 2 cores the first time (Zig
# builds its runtime libraries for each); the measuring then some ten minutes. Run it on a quiet
# machine, since all but the instruction counts and sizes are timings, from a tree with nothing
# uncommitted (each table is stamped with the commit), and commit doc/benchmarks.md after it.
#   bench/update-docs.sh
#   bench/update-docs.sh --list     builds and measures nothing: names each table it records, the
#                                   builds it is measured on and the command that measures it
#                                   (NAME BUILD,BUILD... COMMAND...)
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
list=no
case "${1:-}" in
  --list) list=yes ;;
  "") ;;
  *) echo "usage: update-docs.sh [--list]" >&2 && exit 2 ;;
esac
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

record() {  # NAME BUILDS COMMAND...
  if [ "$list" = yes ]; then echo "$*"; else bench/record.sh "$@"; fi
}

# The builds each table measures, as CI makes them.
if [ "$list" = no ]; then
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
fi

record startup "bench,bench-plain,$deb_target" bench/startup.sh
record toolchains "$all_targets" bench/toolchains.sh
record hub-state bench bench/scale.sh
record lock-wait-linux bench "$bench_folder/bench/kestravon_lock_wait_bench" 3 2000
WINEPREFIX=$root/$wine_folder/wineprefix \
  record lock-wait-windows "$wine_target" tools/wine-run.sh "$wine_folder/bench/kestravon_lock_wait_bench.exe" 3 2000
