#!/usr/bin/env bash
# The Windows build's failure paths, run under Wine: a failing write, a missing standard output,
# ignored arguments, every allocation of a run failing in turn, and std::terminate.
#   windows_failures_test.sh <wine runner> <kestravon-hub.exe> <kestravon_fault_driver.exe> <expected report>
set -Eeuo pipefail
shopt -s inherit_errexit
runner=$1
program=$2
driver=$3
expected=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

"$runner" cmd /c exit >/dev/null 2>&1 || true  # the Wine prefix, made before anything is timed

status=0
"$runner" "$program" --help -v >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "arguments: exit status $status"
cmp -s "$work/out" "$expected" || fail "arguments: the report differs"
[ ! -s "$work/err" ] || fail "arguments: standard error: $(<"$work/err")"

status=0
"$runner" "$program" >/dev/full 2>"$work/err" || status=$?
[ "$status" -eq 74 ] || fail "device full: exit status $status, expected 74"
grep -q "^kestravon-hub: cannot write to standard output: ." "$work/err" ||
  fail "device full: diagnostic: $(<"$work/err")"
lines=$(wc -l <"$work/err")
[ "$lines" -eq 1 ] || fail "device full: the diagnostic is not one line"

status=0
"$runner" "$program" >&- 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "standard output not open: exit status $status"
[ ! -s "$work/err" ] || fail "standard output not open: standard error: $(<"$work/err")"

# Every allocation of a whole run fails in turn: a diagnostic naming its size, exit status 71,
# and the lines written before it intact.
log=$("$runner" winepath -w "$work/log" | tr -d '\r')
"$runner" "$driver" --log "$log" >"$work/out" 2>"$work/err" ||
  fail "allocation log run failed: $(<"$work/err")"
cmp -s "$work/out" "$expected" || fail "allocation log run: the report differs"
tr -d '\r' <"$work/log" >"$work/allocations"
count=$(wc -l <"$work/allocations")
[ "$count" -ge 4 ] || fail "only $count allocations logged"
n=0
while read -r size offset; do
  n=$((n + 1))
  status=0
  "$runner" "$driver" --fail-at "$n" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 71 ] || fail "allocation $n: exit status $status, expected 71"
  printf 'kestravon-hub: out of memory: could not allocate %s bytes\n' "$size" >"$work/want_err"
  cmp -s "$work/err" "$work/want_err" || fail "allocation $n: diagnostic: $(<"$work/err")"
  head -c "$offset" "$expected" >"$work/want_out"
  cmp -s "$work/out" "$work/want_out" || fail "allocation $n: standard output is not the first $offset bytes"
done <"$work/allocations"

# std::terminate, called or reached by an uncaught exception: one line, and abort's status 3.
for how in terminate throw; do
  status=0
  "$runner" "$driver" --"$how" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 3 ] || fail "--$how: exit status $status, expected 3"
  cmp -s "$work/out" "$expected" || fail "--$how: the report differs"
  grep -q "^kestravon-hub: terminated" "$work/err" || fail "--$how: diagnostic: $(<"$work/err")"
  lines=$(wc -l <"$work/err")
  [ "$lines" -eq 1 ] || fail "--$how: the diagnostic is not one line"
done

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "failure paths behave as on Linux; $count allocations each failed in turn"
