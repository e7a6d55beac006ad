#!/usr/bin/env bash
# Runs the README's two commands as a newcomer would, on a fresh minimal Debian: a root folder made
# by mmdebstrap (Debian's essential packages and apt, nothing else) from this machine's Debian
# mirrors, with the suite named; the committed tree copied in; each command read from README.md as
# committed and run there as root, in a clean environment, as a script that stops at its first
# failing command.
#   tools/check-fresh-debian.sh SUITE
# SUITE is a Debian suite (CI gives it those of the README target's row in targets.toml). The run
# command must end its output with the exact report (tests/expected_report.txt) and the test
# command must have CTest report every test
# passed. Then every set-up group's packages must resolve there (tools/setup-debian.sh
# --simulate). Needs root and mmdebstrap (tools/setup-debian.sh zig). Exits 1 when a check fails,
# 2 when it could not run: the root could not be made or entered, or a command was killed or
# reached its time. KESTRAVON_FRESH_DEBIAN_SECONDS (default 1500) bounds each command.
set -Eeuo pipefail
shopt -s inherit_errexit
project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

die() {
  echo "check-fresh-debian: could not run: $*" >&2
  exit 2
}
fail() {
  echo "check-fresh-debian: FAILS on $suite: $*" >&2
  exit 1
}

# The first block of shell code under a heading of README.md, as the last commit holds it.
readme_command() {  # HEADING
  local readme
  readme=$(git -C "$project" show HEAD:README.md)
  awk -v heading="$1" '
    $0 == heading { under = 1; next }
    under && /^## / { exit }
    under && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' <<<"$readme"
}

# A block of commands as the script that runs it: every line's failure stops it, as a newcomer
# who pasted the lines one by one would stop at the first that fails (errexit alone would go on past
# a line whose failing command stands before an && ). The status is read on a line of its own, after
# the line, which may end in a comment. A block whose lines go on to the next (a backslash, a pipe,
# && or || at a line's end) runs as it is, with errexit.
block_script() {  # COMMANDS
  local line
  printf 'set -Eeuo pipefail\nshopt -s inherit_errexit\n'
  if grep -qE '(\\|\||&&)[[:space:]]*$' <<<"$1"; then
    printf '%s\n' "$1"
    return
  fi
  while IFS= read -r line; do
    # shellcheck disable=SC2016  # the status is read by the script this writes, not here
    [[ "$line" =~ ^[[:space:]]*(#.*)?$ ]] ||
      printf '%s\nstatus=$?; [ "$status" -eq 0 ] || exit "$status"\n' "$line"
  done <<<"$1"
}

# This machine's Debian mirrors, with the suite named: each plain one with its updates, and the
# security one. Only Debian's own count: a source signed with Debian's archive keyring, or one that
# names no keyring (as Debian 12's sources.list has them) whose release file, as apt last fetched
# it, Debian's archive keyring verifies. A third party's source on this machine is no part of a
# fresh Debian.
debian_sources() {  # SUITE APT_FOLDER [APT_LISTS]
  local uri suite keyring found='' sources lists release
  lists=${3:-/var/lib/apt/lists}
  # Each source as "URI SUITE KEYRING", the keyring "-" where it names none.
  sources=$({
    awk '
      function flush() { if (uris != "") print uris, suites, (signed == "" ? "-" : signed); uris = suites = signed = "" }
      /^[[:space:]]*$/ { flush(); next }
      /^URIs:/ { uris = $2 }
      /^Suites:/ { suites = $2 }
      /^Signed-By:/ { signed = $2 }
      END { flush() }' "$2"/sources.list.d/*.sources 2>/dev/null || true
    sed -En -e 's|^deb +\[([^]]* )?signed-by=([^] ]+)[^]]*\] +([^ ]+) +([^ ]+) .*|\3 \4 \2|p' \
      -e 's|^deb +([a-z]+://[^ ]+) +([^ ]+) .*|\1 \2 -|p' "$2"/sources.list "$2"/sources.list.d/*.list 2>/dev/null || true
  })
  while read -r uri suite keyring; do
    [ -n "$uri" ] || continue
    if [ "$keyring" = - ]; then
      release=$lists/$(sed -e 's|^[a-z]*://||' -e 's|/*$||' -e 's|/|_|g' <<<"$uri")_dists_${suite}_InRelease
      if [ ! -f "$release" ] || ! gpgv --keyring "$debian_keyring" "$release" >/dev/null 2>&1; then
        continue
      fi
    elif [ "$keyring" != "$debian_keyring" ]; then
      continue
    fi
    found+=$uri$'\n'
  done <<<"$sources"
  found=$(sort -u <<<"$found")
  while read -r uri; do
    case "$uri" in
      "") ;;
      *security*) echo "deb $uri $1-security main" ;;
      *) echo "deb $uri $1 main" && echo "deb $uri $1-updates main" ;;
    esac
  done <<<"$found"
}

# in_root ROOT COMMANDS: runs COMMANDS (block_script) with bash in the tree's folder inside the
# root, as root with a clean environment, in mount and process namespaces of its own, bounded in
# time; /dev and /proc are mounted there and gone with the namespaces. Returns the commands'
# status; a root it cannot enter, a time-out or a kill ends the check: it could not run (said on the
# check's own standard error, which the caller's redirection of the commands' output does not take).
in_root() {
  local script status=0
  script=$(block_script "$2")
  # shellcheck disable=SC2016  # expanded by the bash that unshare starts
  timeout "${KESTRAVON_FRESH_DEBIAN_SECONDS:-1500}" \
    unshare --mount --pid --fork --kill-child --propagation private bash -c '
      set -Eeuo pipefail
      shopt -s inherit_errexit
      root=$1
      mount --rbind /dev "$root/dev" || { echo "check-fresh-debian: cannot mount /dev in the root" >&2; exit 125; }
      mount -t proc proc "$root/proc" || { echo "check-fresh-debian: cannot mount /proc in the root" >&2; exit 125; }
      exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root TERM=dumb /bin/bash -c "cd /root/kestravon-hub && bash -c \"\$1\"" _ "$2"' _ "$1" "$script" ||
    status=$?
  could_not_run_if "$status" "$2"
  return "$status"
}

# Ends the check, as one that could not run, when a status says the commands did not run to their
# end: timeout's 124 (the time ran out) or 125 (the root could not be entered, or timeout failed),
# or a signal's (128 and up: killed, out of memory). Said on the standard error the check started
# with (a descriptor the script keeps, $check_stderr), else on the current one.
could_not_run_if() {  # STATUS COMMANDS
  local why
  case "$1" in
    124) why="'$2' reached its time, ${KESTRAVON_FRESH_DEBIAN_SECONDS:-1500} s" ;;
    125) why="the root could not be entered for '$2'" ;;
    *) [ "$1" -lt 128 ] && return 0
      why="'$2' was ended by signal $(($1 - 128))" ;;
  esac
  echo "check-fresh-debian: could not run: $why" >&"${check_stderr:-2}"
  exit 2
}

# The test command's summary when CTest ran every test the preset has, and passed them; else why not.
whole_run() {  # TEST_OUTPUT LISTING (ctest -N's)
  local summary total ran
  summary=$(grep -E '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$1" || true)
  [ -n "$summary" ] || { echo "CTest did not report every test passed"; return 1; }
  total=$(sed -n 's/^Total Tests: \([0-9]*\)$/\1/p' "$2")
  [ -n "$total" ] || { echo "ctest -N counted no tests"; return 1; }
  ran=${summary##* }
  [ "$ran" -eq "$total" ] || { echo "the test command ran $ran of the preset's $total tests"; return 1; }
  echo "$summary"
}

main() {
  suite=${1:-}
  if [ -z "$suite" ] || [ $# -ne 1 ]; then die "usage: check-fresh-debian.sh SUITE"; fi
  local user readme_target run_command test_command work root sources began status expected_size summary
  user=$(id -u)
  [ "$user" -eq 0 ] || die "needs root: the root folder is made, and entered, as root"
  command -v mmdebstrap >/dev/null || die "mmdebstrap is needed: run tools/setup-debian.sh zig"
  readme_target=$(python3 "$project/tools/targets.py" role readme)
  run_command=$(readme_command "## Build and run it")
  test_command=$(readme_command "## Test it")
  if [ -z "$run_command" ] || [ -z "$test_command" ]; then
    die "README.md has no sh block under '## Build and run it' or '## Test it'"
  fi

  work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian-$suite.XXXXXX")
  # shellcheck disable=SC2064  # the folder is known now
  trap "rm -rf '$work'" EXIT
  root=$work/root
  sources=$(debian_sources "$suite" /etc/apt)
  [ -n "$sources" ] || die "no Debian mirror signed with $debian_keyring in this machine's apt sources"
  mapfile -t sources <<<"$sources"

  began=$SECONDS
  mmdebstrap --quiet --variant=apt --keyring="$debian_keyring" "$suite" "$root" "${sources[@]}" \
    >"$work/mmdebstrap.log" 2>&1 ||
    { cat "$work/mmdebstrap.log" >&2; die "mmdebstrap could not make a $suite root (above)"; }
  echo "made a minimal $suite root in $((SECONDS - began)) s"
  # Name resolution as on this machine, and the committed tree, as a clone would have it.
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mkdir -p "$root/root/kestravon-hub"
  git -C "$project" archive --format=tar HEAD >"$work/tree.tar" || die "could not archive the committed tree"
  tar -x -C "$root/root/kestravon-hub" -f "$work/tree.tar" || die "could not copy the committed tree into the root"

  began=$SECONDS
  echo "README's run command: $run_command"
  status=0
  in_root "$root" "$run_command" >"$work/run.out" 2>"$work/run.err" || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$work/run.out" "$work/run.err"
    fail "the run command exited with status $status"
  fi
  expected_size=$(stat -c %s "$project/tests/expected_report.txt")
  tail -c "$expected_size" "$work/run.out" >"$work/run.tail"
  if ! cmp -s "$work/run.tail" "$project/tests/expected_report.txt"; then
    tail -n 10 "$work/run.out"
    fail "the run command's output does not end with the report"
  fi
  echo "the run command printed the report ($((SECONDS - began)) s)"

  began=$SECONDS
  echo "README's test command: $test_command"
  status=0
  in_root "$root" "$test_command" >"$work/test.out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/test.out"
    fail "the test command exited with status $status"
  fi
  # Every test of the README target's preset, not some of them: CTest's count of the tests it ran
  # against its count of those the preset has.
  in_root "$root" "ctest --preset $readme_target -N" >"$work/listing.out" 2>&1 ||
    { tail -n 30 "$work/listing.out"; fail "ctest could not list the tests of the preset $readme_target"; }
  summary=$(whole_run "$work/test.out" "$work/listing.out") || { tail -n 30 "$work/test.out"; fail "$summary"; }
  echo "the test command passed: $summary ($((SECONDS - began)) s)"

  # Every group's packages resolve on this suite (the lists the run command's set-up refreshed).
  in_root "$root" "tools/setup-debian.sh --simulate" || fail "a set-up group's packages do not resolve"
}

# Sourced (by the checks' own tests), it defines its functions and runs nothing.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  exec {check_stderr}>&2
  main "$@"
fi
