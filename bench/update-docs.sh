#!/usr/bin/env bash
# Measures everything again and rewrites every table in doc/benchmarks.md. Builds what it needs:
# the bench preset, the Windows lock-wait program (run under Wine), and each preset's program.
# Takes some ten minutes on 2 cores once every preset is built; run it on a quiet machine, since
# all but the instruction counts and sizes are timings, from a tree with nothing uncommitted (each
# table is stamped with the commit), and commit doc/benchmarks.md after it.
#   bench/update-docs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset bench >/dev/null
cmake --workflow --preset package >/dev/null  # the amd64 .deb, whose program startup.sh measures
cmake --preset windows-x64 >/dev/null
cmake --build --preset windows-x64 --target kestravon_lock_wait_bench >/dev/null

all_presets=default,linux-arm64,linux-armhf,linux-riscv64,windows-x64,linux-x64-musl,linux-arm64-musl
all_presets+=,linux-armhf-musl,linux-riscv64-musl,macos-arm64,macos-x64,windows-arm64

bench/record.sh startup bench,linux-x64-musl bench/startup.sh
bench/record.sh toolchains "$all_presets" bench/toolchains.sh
bench/record.sh hub-state bench bench/scale.sh
bench/record.sh lock-wait-linux bench build-bench/bench/kestravon_lock_wait_bench 3 2000
WINEPREFIX=$PWD/build-windows-x64/wineprefix \
  bench/record.sh lock-wait-windows windows-x64 tools/wine-run.sh build-windows-x64/bench/kestravon_lock_wait_bench.exe 3 2000
