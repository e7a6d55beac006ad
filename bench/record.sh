#!/usr/bin/env bash
# Runs one benchmark and writes what it prints into doc/benchmarks.md, in place of what stands
# between the lines "<!-- NAME: begin -->" and "<!-- NAME: end -->", under a line that says which
# command wrote it, when, and on what machine. Nothing else in the file changes.
#   bench/record.sh NAME COMMAND [ARGUMENTS...]     (the command runs from the repository's root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
doc=$root/doc/benchmarks.md
[ $# -ge 2 ] || { echo "usage: record.sh NAME COMMAND [ARGUMENTS...]" >&2; exit 2; }
name=$1
shift
begin="<!-- $name: begin -->"
end="<!-- $name: end -->"
grep -qxF "$begin" "$doc" && grep -qxF "$end" "$doc" ||
  { echo "record.sh: $doc has no markers for '$name'" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$root" && "$@") >"$work/table"
cpu=$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)
{
  echo "Written by \`$*\` on $(date -u +%Y-%m-%d), on $(nproc) cores of ${cpu:-$(uname -m)},"
  echo "$(uname -sr)."
  echo
  cat "$work/table"
} >"$work/block"
awk -v begin="$begin" -v end="$end" -v block="$work/block" '
  $0 == begin { print; while ((getline line < block) > 0) print line; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping { print }
' "$doc" >"$work/doc"
cat "$work/doc" >"$doc"
echo "record.sh: wrote '$name' into doc/benchmarks.md"
