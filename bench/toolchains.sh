#!/usr/bin/env bash
# What each toolchain makes of kestravon-hub, side by side: the size of every program as shipped
# (stripped), and for x86-64 Linux the start-up cost of the glibc program (GCC) and the musl one
# (Zig) against the floor, bench/floor.c, built static with glibc and, with musl, with the
# program's own protections (static-pie, as Zig's musl runtime for the program is built: a floor
# without them would need Zig to build that runtime a second way). Builds the program of each
# target of the table (tools/targets.py) in its build folder, then prints two tables
# in Markdown (bench/record.sh writes them into doc/benchmarks.md).
#   bench/toolchains.sh [--quick]
# --quick builds nothing (every preset's program must be built already) and measures memory once:
# it shows that the script works, not what the figures are.
# Needs the cross and windows set-up groups and the zig one (tools/setup-debian.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=no
memory_runs=10
if [ "${1:-}" = --quick ]; then quick=yes && memory_runs=1; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
mapfile -t presets < <(targets list check=toolchains)
# The x86-64 Linux programs: glibc's (the README's build), and musl's, which this machine's .deb holds.
glibc_target=$(targets one system=Linux processor=x86_64 c_library=glibc)
musl_target=$(targets one package=deb runs=natively)
program() {
  local dir
  dir=$root/$(build_folder "$1")
  if [ -e "$dir/kestravon-hub.exe" ]; then echo "$dir/kestravon-hub.exe"; else echo "$dir/kestravon-hub"; fi
}

for preset in "${presets[@]}"; do
  if [ "$quick" = yes ]; then
    [ -e "$(program "$preset")" ] || { echo "toolchains.sh: build $preset first" >&2; exit 2; }
  else
    (cd "$root" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" --target kestravon-hub >/dev/null)
  fi
done

# As the packages hold them: a Linux program stripped as CPack strips it, with the toolchain's own
# strip where it has one (Debian's GCC toolchains) and llvm-strip for Zig's; a Windows or macOS
# program as linked, without symbols (and the macOS ones signed), which is how it is packaged.
shipped_bytes() {  # $1: a program; $2: its compiler; $3: its label among what was measured
  local description strip=llvm-strip
  description=$(file -b "$1")
  case "$description" in
    Mach-O* | PE32+*) measured "$1" "toolchains:$3" && stat -c %s "$1"; return ;;
    *"ARM aarch64"*) [ "$2" = gcc ] && strip=aarch64-linux-gnu-strip ;;
    *"ARM, EABI5"*) [ "$2" = gcc ] && strip=arm-linux-gnueabihf-strip ;;
    *RISC-V*) [ "$2" = gcc ] && strip=riscv64-linux-gnu-strip ;;
    *x86-64*) [ "$2" = gcc ] && strip=strip ;;
  esac
  "$strip" -o "$work/stripped" "$1" && measured "$work/stripped" "toolchains:$3" && stat -c %s "$work/stripped"
}
# shellcheck source=bench/measured.sh
. "$root/bench/measured.sh"
kib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1024 }'; }

listed=()
echo "| preset | toolchain and C library | program as shipped, bytes | KiB |"
echo "|---|---|---:|---:|"
for preset in "${presets[@]}"; do
  toolchain=$(targets get "$preset" toolchain)
  compiler=$(targets get "$preset" compiler)
  bytes=$(shipped_bytes "$(program "$preset")" "$compiler" "$preset")
  echo "| \`$preset\` | $toolchain | $bytes | $(kib "$bytes") |"
  listed+=("$preset")
done
targets covered toolchains "${listed[@]}" >/dev/null
echo

gcc -O2 -static -o "$work/floor-glibc" "$root/bench/floor.c"
# The same floor built as the musl program is (bench/musl-floor.sh).
"$root/bench/musl-floor.sh" "$work/floor-musl-hardened"
glibc_hub=$(program "$glibc_target")
musl_hub=$(program "$musl_target")
for each in "$work/floor-glibc" "$work/floor-musl-hardened" "$glibc_hub" "$musl_hub"; do
  "$each" >"$work/out"
  cmp -s "$work/out" "$root/tests/expected_report.txt" || { echo "toolchains.sh: $each prints another report" >&2; exit 1; }
done

instructions() {  # callgrind counts instructions exactly: the same figure on every run
  local count
  count=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  # Its closing count is callgrind's sign of a whole run.
  [ -n "$count" ] || { echo "toolchains.sh: callgrind did not finish on $1" >&2; exit 2; }
  echo "$count"
}
peak_rss_kib() {  # the least of ten runs: page-cache noise only ever adds
  local least= kib
  for ((run = 0; run < memory_runs; run++)); do
    kib=$( { /usr/bin/time -f %M "$1" >/dev/null; } 2>&1)
    if [ -z "$least" ] || [ "$kib" -lt "$least" ]; then least=$kib; fi
  done
  echo "$least"
}
syscalls() { strace -qq -f -o "$work/trace" "$1" >/dev/null && grep -c . "$work/trace"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

measured=()
floor_glibc=$(instructions "$work/floor-glibc")
floor_hardened=$(instructions "$work/floor-musl-hardened")
echo "Start-up on x86-64 Linux. The ratios are to the floor built static with glibc, and to the"
echo "floor built with the musl program's toolchain and protections (bench/musl-floor.sh: static-pie,"
echo "stack protector, full RELRO and the rest). Sizes are stripped, as shipped."
echo
echo "| program | bytes | instructions (callgrind) | ratio to glibc floor | ratio to hardened musl floor | peak resident memory, KiB | system calls |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for row in "floor, glibc (GCC)|$work/floor-glibc|gcc|floor-glibc" \
  "floor, musl (Zig), hardened|$work/floor-musl-hardened|zig|floor-musl" \
  "kestravon-hub, glibc (\`$glibc_target\`)|$glibc_hub|gcc|$glibc_target" \
  "kestravon-hub, musl (\`$musl_target\`)|$musl_hub|zig|$musl_target"; do
  IFS='|' read -r name path compiler label <<<"$row"
  count=$(instructions "$path")
  bytes=$(shipped_bytes "$path" "$compiler" "$label")
  memory=$(peak_rss_kib "$path")
  echo "| $name | $bytes | $count | $(ratio "$floor_glibc" "$count") |" \
    "$(ratio "$floor_hardened" "$count") | $memory | $(syscalls "$path") |"
  measured+=("$bytes $count $memory")
done
# What the prose around the table may say, written from the figures: the musl program against the
# glibc one and the glibc floor.
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f%%", 100 * a / b }'; }
read -r _ floor_count floor_memory <<<"${measured[0]}"
read -r glibc_bytes glibc_count glibc_memory <<<"${measured[2]}"
read -r musl_bytes musl_count musl_memory <<<"${measured[3]}"
echo
echo "The musl program, against the glibc one: $(percent "$musl_bytes" "$glibc_bytes") of its size," \
  "$(percent "$musl_count" "$glibc_count") of its instructions, $(percent "$musl_memory" "$glibc_memory")" \
  "of its peak memory; against the glibc floor: $(percent "$musl_count" "$floor_count") of its" \
  "instructions, $(percent "$musl_memory" "$floor_memory") of its peak memory."
