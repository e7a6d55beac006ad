#!/usr/bin/env bash
# Runs the program under valgrind memcheck: no errors, every heap block freed, the exact report.
#   tools/check-valgrind.sh <path to a dynamically linked kestravon-hub>
set -Eeuo pipefail
shopt -s inherit_errexit
program=$1
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds=all "$program" >"$work/out" 2>"$work/valgrind" || status=$?
cat "$work/valgrind"
[ "$status" -eq 0 ] || { echo "valgrind: the run ended with status $status" >&2; exit 1; }
# valgrind's own summary lines, which a run cut short does not print.
grep -q "ERROR SUMMARY: 0 errors from 0 contexts" "$work/valgrind" ||
  { echo "valgrind: no clean error summary: the run did not finish, or found errors" >&2; exit 1; }
grep -q "All heap blocks were freed" "$work/valgrind" || { echo "valgrind: heap blocks left" >&2; exit 1; }
cmp "$work/out" "$here/tests/expected_report.txt"
echo "valgrind: no errors, all heap blocks freed, report exact"
