#!/usr/bin/env bash
# Runs the README's two commands as a newcomer would, on a fresh minimal Debian: a root folder made
# by mmdebstrap (Debian's essential packages and apt, nothing else) from this machine's apt
# sources, with the suite named; the committed tree copied in; each command read from README.md
# and run there as root, in a clean environment.
#   tools/check-fresh-debian.sh SUITE [--then COMMAND]
# SUITE is a Debian suite (trixie, bookworm). The run command must end its output with the exact
# report (tests/expected_report.txt) and the test command must have CTest report every test
# passed. Then every set-up group's packages must resolve there (tools/setup-debian.sh
# --simulate). --then runs COMMAND in the same root afterwards, in the tree's folder.
# Needs root and mmdebstrap (tools/setup-debian.sh zig). Exits 1 when a check fails, 2 when the
# root could not be made or entered. KESTRAVON_FRESH_DEBIAN_SECONDS (default 1500) bounds each
# command; one that reaches it fails.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)

die() {
  echo "check-fresh-debian: $*" >&2
  exit 2
}
fail() {
  echo "check-fresh-debian: FAILS on $suite: $*" >&2
  exit 1
}

suite=${1:-}
[ -n "$suite" ] || die "usage: check-fresh-debian.sh SUITE [--then COMMAND]"
then_command=
if [ "${2:-}" = --then ]; then
  then_command=${3:?--then takes a command}
fi
[ "$(id -u)" -eq 0 ] || die "needs root: the root folder is made, and entered, as root"
command -v mmdebstrap >/dev/null || die "mmdebstrap is needed: run tools/setup-debian.sh zig"

# The first block of shell code under a heading of README.md.
readme_command() {
  awk -v heading="$1" '
    $0 == heading { under = 1; next }
    under && /^## / { exit }
    under && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$project/README.md"
}
run_command=$(readme_command "## Build and run it")
test_command=$(readme_command "## Test it")
[ -n "$run_command" ] && [ -n "$test_command" ] ||
  die "README.md has no sh block under '## Build and run it' or '## Test it'"

work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian-$suite.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

# This machine's mirrors, with the suite named: the plain one with its updates, and the security one.
sources=()
while read -r uri; do
  case "$uri" in
    *security*) sources+=("deb $uri $suite-security main") ;;
    *) sources+=("deb $uri $suite main" "deb $uri $suite-updates main") ;;
  esac
done < <({ grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{ print $2 }'
           grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
             sed -E 's/^deb (\[[^]]*\] )?//' | awk '{ print $1 }'; } | sort -u)
[ ${#sources[@]} -gt 0 ] || die "no Debian mirror found in this machine's apt sources"

began=$SECONDS
mmdebstrap --quiet --variant=apt "$suite" "$root" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1 ||
  { cat "$work/mmdebstrap.log" >&2; die "mmdebstrap could not make a $suite root (above)"; }
echo "made a minimal $suite root in $((SECONDS - began)) s"
# Name resolution as on this machine, and the committed tree, as a clone would have it.
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/root/kestravon-hub"
git -C "$project" archive --format=tar HEAD | tar -x -C "$root/root/kestravon-hub" ||
  die "could not copy the committed tree into the root"

# in_root COMMAND: runs COMMAND with bash in the tree's folder inside the root, as root with a
# clean environment, in mount and process namespaces of its own, bounded in time; /dev and /proc
# are mounted there and gone with the namespaces.
in_root() {
  timeout "${KESTRAVON_FRESH_DEBIAN_SECONDS:-1500}" \
    unshare --mount --pid --fork --kill-child --propagation private bash -c '
      set -e
      root=$1
      mount --rbind /dev "$root/dev" || { echo "check-fresh-debian: cannot mount /dev in the root" >&2; exit 2; }
      mount -t proc proc "$root/proc" || { echo "check-fresh-debian: cannot mount /proc in the root" >&2; exit 2; }
      exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb /bin/bash -c "cd /root/kestravon-hub && $2"' _ "$root" "$1"
}

began=$SECONDS
echo "README's run command: $run_command"
status=0
in_root "$run_command" >"$work/run.out" 2>"$work/run.err" || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 30 "$work/run.out" "$work/run.err"
  fail "the run command exited with status $status"
fi
expected_size=$(stat -c %s "$project/tests/expected_report.txt")
if ! cmp -s <(tail -c "$expected_size" "$work/run.out") "$project/tests/expected_report.txt"; then
  tail -n 10 "$work/run.out"
  fail "the run command's output does not end with the report"
fi
echo "the run command printed the report ($((SECONDS - began)) s)"

began=$SECONDS
echo "README's test command: $test_command"
status=0
in_root "$test_command" >"$work/test.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/test.out"
  fail "the test command exited with status $status"
fi
summary=$(grep -E '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$work/test.out" || true)
[ -n "$summary" ] || { tail -n 30 "$work/test.out"; fail "CTest did not report every test passed"; }
echo "the test command passed: $summary ($((SECONDS - began)) s)"

# Every group's packages resolve on this suite (the lists the run command's set-up refreshed).
in_root "tools/setup-debian.sh --simulate" || fail "a set-up group's packages do not resolve"

if [ -n "$then_command" ]; then
  began=$SECONDS
  status=0
  in_root "$then_command" >"$work/then.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/then.out"
    fail "'$then_command' exited with status $status"
  fi
  tail -n 5 "$work/then.out"
  echo "'$then_command' passed ($((SECONDS - began)) s)"
fi
