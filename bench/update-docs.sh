#!/usr/bin/env bash
# Measures everything again and rewrites every table in doc/benchmarks.md. Builds what it needs:
# the bench preset, the Windows lock-wait program (run under Wine), and each target's program.
# Takes some ten minutes on 2 cores once every target is built; run it on a quiet machine, since
# all but the instruction counts and sizes are timings, from a tree with nothing uncommitted (each
# table is stamped with the commit), and commit doc/benchmarks.md after it.
#   bench/update-docs.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
# From the table of targets: this machine's .deb, whose program startup.sh measures; the Windows
# program that runs under Wine here, whose lock waits are measured; every target, for the sizes.
deb_target=$(targets one package=deb runs=natively)
wine_target=$(targets one system=Windows runs=wine)
wine_folder=$(build_folder "$wine_target")
all_targets=$(targets list check=toolchains | paste -sd,)

cmake --workflow --preset bench >/dev/null
cmake --workflow --preset "$deb_target" >/dev/null
cmake --preset "$wine_target" >/dev/null
cmake --build --preset "$wine_target" --target kestravon_lock_wait_bench >/dev/null

bench/record.sh startup "bench,$deb_target" bench/startup.sh
bench/record.sh toolchains "$all_targets" bench/toolchains.sh
bench/record.sh hub-state bench bench/scale.sh
bench/record.sh lock-wait-linux bench build-bench/bench/kestravon_lock_wait_bench 3 2000
WINEPREFIX=$root/$wine_folder/wineprefix \
  bench/record.sh lock-wait-windows "$wine_target" tools/wine-run.sh "$wine_folder/bench/kestravon_lock_wait_bench.exe" 3 2000
