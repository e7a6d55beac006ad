#!/usr/bin/env bash
# What each toolchain makes of kestravon-hub: the size of each target's program as shipped, a row a
# target, in Markdown (bench/record.sh writes the table into doc/benchmarks.md). A Linux program is
# measured stripped with its build's strip, as its package holds it (or would); a Windows or macOS
# program as linked, without symbols, which is how it is packaged.
#   bench/toolchains.sh [TARGET ...]     (every target of the table when none is named)
# Builds nothing: each target's program must be built (its workflow, or for the README's target
# its program). CI runs it for each target in that target's job.
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
could_not() { echo "toolchains.sh: could not run: $*" >&2; exit 2; }
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
if [ $# -gt 0 ]; then
  chosen=("$@")
else
  every=$(targets list)
  mapfile -t chosen <<<"$every"
fi
if [ ${#chosen[@]} -eq 0 ] || [ -z "${chosen[0]}" ]; then could_not "no target to measure"; fi
# shellcheck source=bench/measured.sh
. "$root/bench/measured.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "| target | system, processor | compiler | C library | program as shipped, bytes | KiB |"
echo "|---|---|---|---|---:|---:|"
for target in "${chosen[@]}"; do
  folder=$root/$(build_folder "$target")
  system=$(targets get "$target" system)
  processor=$(targets get "$target" processor)
  compiler=$(targets get "$target" compiler)
  c_library=$(targets get "$target" c_library)
  program=$folder/kestravon-hub
  [ "$system" = Windows ] && program=$folder/kestravon-hub.exe
  [ -f "$program" ] || could_not "no $program: build $target first (cmake --workflow --preset $target)"
  if [ "$system" = Linux ]; then
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$folder/CMakeCache.txt")
    [ -n "$strip" ] || could_not "$folder/CMakeCache.txt names no CMAKE_STRIP"
    "$strip" -o "$work/shipped" "$program"
  else
    cp "$program" "$work/shipped"
  fi
  # Named by the build's program, of which the one measured is a copy, stripped where it is Linux's.
  measured "$program"
  bytes=$(stat -c %s "$work/shipped")
  kib=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1024 }')
  echo "| \`$target\` | $system $processor | $compiler | $c_library | $bytes | $kib |"
done
