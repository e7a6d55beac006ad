#!/usr/bin/env bash
# Runs the program under valgrind memcheck: no errors, every heap block freed, the exact report. The
# program must be dynamically linked, and valgrind must see it allocate: a static program's heap,
# or blocks from the program's own region (a Release build's first ones), are not valgrind's to see,
# and a run that allocated nothing valgrind saw could not check the heap.
#   tools/check-valgrind.sh <path to a dynamically linked kestravon-hub, built with every block from malloc>
set -Eeuo pipefail
shopt -s inherit_errexit
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
headers=$(readelf --program-headers --wide "$program") || { echo "valgrind: could not run: cannot read $program" >&2; exit 2; }
grep -q 'INTERP' <<<"$headers" ||
  { echo "valgrind: could not run: $program is not dynamically linked, so its heap is not valgrind's to see" >&2; exit 2; }

status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds=all "$program" >"$work/out" 2>"$work/valgrind" || status=$?
cat "$work/valgrind"
[ "$status" -eq 0 ] || { echo "valgrind: the run ended with status $status" >&2; exit 1; }
# valgrind's own summary lines, which a run cut short does not print.
grep -q "ERROR SUMMARY: 0 errors from 0 contexts" "$work/valgrind" ||
  { echo "valgrind: no clean error summary: the run did not finish, or found errors" >&2; exit 1; }
grep -q "All heap blocks were freed" "$work/valgrind" || { echo "valgrind: heap blocks left" >&2; exit 1; }
allocations=$(sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' "$work/valgrind")
allocations=${allocations//,/}
[ "${allocations:-0}" -gt 0 ] ||
  { echo "valgrind: could not run: valgrind saw no allocation, so it checked no heap block" >&2; exit 2; }
cmp "$work/out" "$here/tests/expected_report.txt"
echo "valgrind: no errors, all heap blocks freed, report exact"
