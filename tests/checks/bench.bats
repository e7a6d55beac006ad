#!/usr/bin/env bats
# The benchmark scripts' own verdicts: bench/startup.sh --check on planted programs that miss a
# target, and each script's refusal to print a table it could not measure.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

# A program that prints the report with three writes, after the C lines given.
report_program() {  # OUTPUT LINES
  local report
  report=$(report_c_string)
  compile_c "$1" "#include <unistd.h>
static const char report[] = \"$report\";
int main(void) {
  $2
  const char* line = report;
  for (int i = 0; i < 3; i++) {
    const char* end = line;
    while (*end++ != '\\n') {}
    if (write(1, line, (size_t)(end - line)) < 0) return 1;
    line = end;
  }
  return 0;
}" -static
}

# The builds bench/startup.sh reads, planted: the bench and bench-plain builds, and the .deb
# target's build with its package, each program printing the report; the program's extra work is the
# C lines given.
plant_startup_builds() {  # EXTRA_WORK
  local bench plain deb deb_folder
  bench=$tree/$(python3 "$tree/tools/targets.py" folder bench)
  plain=$tree/$(python3 "$tree/tools/targets.py" folder bench-plain)
  deb=$(python3 "$tree/tools/targets.py" role deb)
  deb_folder=$tree/$(python3 "$tree/tools/targets.py" folder "$deb")
  for folder in "$bench" "$plain" "$deb_folder"; do
    mkdir -p "$folder/bench"
    echo "CMAKE_STRIP:FILEPATH=/usr/bin/strip" >"$folder/CMakeCache.txt"
    report_program "$folder/bench/kestravon_floor" ""
  done
  report_program "$bench/kestravon-hub" "$1"
  report_program "$plain/kestravon-hub" "$1"
  report_program "$deb_folder/bench/kestravon_floor_in_program" ""
  report_program "$deb_folder/kestravon-hub" "$1"
  gcc -O2 -o "$bench/bench/kestravon_alternate" "$repo/bench/alternate.c"
  mkdir -p "$BATS_TEST_TMPDIR/deb/usr/bin" "$BATS_TEST_TMPDIR/deb/DEBIAN" "$deb_folder/packages"
  report_program "$BATS_TEST_TMPDIR/deb/usr/bin/kestravon-hub" "$1"
  printf 'Package: kestravon-hub\nVersion: 1.0.0-1\nArchitecture: amd64\nMaintainer: planted <planted@kestravon-hub.invalid>\nDescription: planted\n' \
    >"$BATS_TEST_TMPDIR/deb/DEBIAN/control"
  echo "planted.deb" >"$deb_folder/package-file-name.txt"
  dpkg-deb --root-owner-group --build "$BATS_TEST_TMPDIR/deb" "$deb_folder/packages/planted.deb" >/dev/null
}

@test "start-up: programs that meet the exact targets pass the quick mode; one that misses one fails it, and --check, wherever --check stands" {
  scratch_copy
  plant_startup_builds ""
  run "$tree/bench/startup.sh" --quick
  [ "$status" -eq 0 ]
  [[ "$output" == *"| writes to standard output | 3 | 3 |"* ]]
  # A write more, and system calls beyond the floor's: the same in every run and environment.
  plant_startup_builds 'write(1, "", 0); for (int i = 0; i < 3; i++) getppid();'
  run "$tree/bench/startup.sh" --quick
  [ "$status" -eq 1 ]
  [[ "$output" == *"| writes to standard output | 3 | 4 |"* ]]
  [[ "$output" == *"| at most 2 more | NO |"* ]]
  [[ "$output" == *"a figure above misses its target"* ]]
  # Instructions beyond the targets' ratios: the quick run passes them by (they depend on the
  # environment's size); --check does not.
  plant_startup_builds 'for (volatile long i = 0; i < 2000000; i++) {}'
  run "$tree/bench/startup.sh" --quick
  [ "$status" -eq 0 ]
  [[ "$output" == *"| instructions, whole run (callgrind) |"*"| ≤ 4.0 | NO |"* ]]
  for arguments in "--check 20" "20 --check"; do
    # shellcheck disable=SC2086  # the arguments are words
    run "$tree/bench/startup.sh" $arguments
    [ "$status" -eq 1 ]
    [[ "$output" == *"a figure above misses its target"* ]]
  done
}

@test "start-up: a tool that fails, or a build that is not there, means no table" {
  scratch_copy
  plant_startup_builds ""
  mkdir -p "$BATS_TEST_TMPDIR/bin"
  printf '#!/bin/sh\nexit 1\n' >"$BATS_TEST_TMPDIR/bin/strace"
  chmod +x "$BATS_TEST_TMPDIR/bin/strace"
  run env PATH="$BATS_TEST_TMPDIR/bin:$PATH" "$tree/bench/startup.sh" --quick
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run: strace"* ]]
  plain=$(python3 "$tree/tools/targets.py" folder bench-plain)
  rm -rf "${tree:?}/${plain:?}"
  run "$tree/bench/startup.sh" --quick
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run: no "* ]]
}

@test "hub state: a benchmark that gives no figure stops the script, rather than printing a zero" {
  scratch_copy
  bench=$tree/$(python3 "$tree/tools/targets.py" folder bench)/bench
  mkdir -p "$bench"
  printf '#!/bin/sh\necho name,iterations,real_time\n' >"$bench/kestravon_hub_state_bench"
  chmod +x "$bench/kestravon_hub_state_bench"
  run "$tree/bench/scale.sh" --quick
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run: no time for register ours short 10"* ]]
}

@test "toolchains: a target whose program is not built means no table" {
  scratch_copy
  target=$(python3 "$tree/tools/targets.py" role deb)
  run "$tree/bench/toolchains.sh" "$target"
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run: no "*"kestravon-hub: build $target first"* ]]
}
