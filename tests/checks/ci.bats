#!/usr/bin/env bats
# CI's own machinery: the job runner (.ci/job), the target job (.ci/target-job), shellcheck over
# the scripts (.ci/shellcheck), clang-tidy over the sources (.ci/clang-tidy) and the formatting
# check, each on a planted fault.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

@test "a job that fails fails its runner, which says so and shows its log" {
  cd "$BATS_TEST_TMPDIR"
  run "$repo/.ci/job" planted bash -c 'echo planted output; exit 3'
  [ "$status" -eq 3 ]
  [[ "$output" == *"-- planted FAILED (exit 3) in "* ]]
  [[ "$output" == *"planted output"* ]]
  run "$repo/.ci/job" planted true
  [ "$status" -eq 0 ]
  [[ "$output" == *"-- planted passed in "* ]]
}

@test "a check the target job does not know stops it" {
  scratch_copy
  sed -i 's/found += \["hardening", "toolchains"\]/found += ["planted", "hardening", "toolchains"]/' "$tree/tools/targets.py"
  grep -q '"planted"' "$tree/tools/targets.py"
  target=$(python3 "$tree/tools/targets.py" role deb)
  # its workflow, the first check, would build: the planted check is asked of a target's job alone
  run bash -c 'cd "$1" && sed -i "s/    workflow) cmake --workflow --preset \"\$target\" ;;/    workflow) ;;/" .ci/target-job && .ci/target-job "$2"' _ "$tree" "$target"
  [ "$status" -eq 2 ]
  [[ "$output" == *"no check 'planted' here for $target"* ]]
}

@test "a target the table gives no check stops its job rather than passing it" {
  scratch_copy
  sed -i '/def checks(/,/return found$/s/return found$/return []/' "$tree/tools/targets.py"
  emptied=$(grep -c '        return \[\]$' "$tree/tools/targets.py")
  [ "$emptied" -eq 1 ]
  target=$(python3 "$tree/tools/targets.py" role deb)
  run "$tree/.ci/target-job" "$target"
  [ "$status" -eq 2 ]
  [[ "$output" == *"the table gives $target no check"* ]]
}

@test "shellcheck fails a masked return value, and the strictness check a script without it" {
  scratch_copy
  printf '#!/usr/bin/env bash\nset -Eeuo pipefail\nshopt -s inherit_errexit\necho "$(false)"\n' >"$tree/tools/planted.sh"
  printf '#!/usr/bin/env bash\nset -euo pipefail\necho planted\n' >"$tree/tools/lax.sh"
  commit_all "planted scripts"
  run "$repo/.ci/shellcheck" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"tools/planted.sh"*"SC2312"* ]]
  [[ "$output" == *"tools/lax.sh: no 'set -Eeuo pipefail' line"* ]]
  [[ "$output" == *"tools/lax.sh: no 'shopt -s inherit_errexit' line"* ]]
}

@test "shellcheck finding no script fails" {
  tree=$BATS_TEST_TMPDIR/empty
  mkdir -p "$tree"
  git -C "$tree" init -q
  echo "no scripts" >"$tree/README.md"
  commit_all "no scripts"
  run "$repo/.ci/shellcheck" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no shell script found"* ]]
}

# A compile database of one source of src/ with a finding of clang-tidy's, in a scratch copy whose
# path holds characters a regular expression would read otherwise.
plant_clang_build() {  # SOURCE_TEXT
  local folder
  folder=$(python3 "$tree/tools/targets.py" folder clang)
  mkdir -p "$tree/$folder"
  printf '%s\n' "$1" >"$tree/src/planted.cpp"
  python3 - "$tree/$folder/compile_commands.json" "$tree" <<'PYTHON'
import json, shlex, sys
path, tree = sys.argv[1:]
json.dump([{"directory": tree, "file": f"{tree}/src/planted.cpp",
            "command": shlex.join(["clang++", "-std=c++20", "-c", f"{tree}/src/planted.cpp"])}], open(path, "w"))
PYTHON
}

@test "clang-tidy checks the sources also in a folder whose path holds + and (), and fails on a finding" {
  scratch_copy "$BATS_TEST_TMPDIR/c++ (tree)"
  plant_clang_build 'int planted(int* p) { if (p == 0) { return 1; } return *p; }'
  run "$tree/.ci/clang-tidy"
  [ "$status" -ne 0 ]
  [[ "$output" == *"clang-tidy over 1 files"* ]]
  [[ "$output" == *"modernize-use-nullptr"* ]]
}

@test "clang-tidy with no source of the project's to check could not run" {
  scratch_copy
  plant_clang_build 'int planted();'
  folder=$(python3 "$tree/tools/targets.py" folder clang)
  sed -i 's|/src/planted.cpp|/elsewhere.cpp|g' "$tree/$folder/compile_commands.json"
  run "$tree/.ci/clang-tidy"
  [ "$status" -eq 2 ]
  [[ "$output" == *"names no file of src/ or tests/"* ]]
}

@test "a source not formatted as .clang-format says fails the formatting check" {
  printf 'int  planted( ){return 0;}\n' >"$BATS_TEST_TMPDIR/planted.cpp"
  cp "$repo/.clang-format" "$BATS_TEST_TMPDIR/"
  run clang-format --dry-run --Werror "$BATS_TEST_TMPDIR/planted.cpp"
  [ "$status" -ne 0 ]
}

@test "a build of the table whose job CI does not have fails CI's job graph; every target and build has a job" {
  scratch_copy
  (cd "$tree" && mkdir -p build-ci-logs && python3 tools/targets.py jobs >build-ci-logs/table.mk)
  run make -n -f "$tree/.ci/jobs.mk" -C "$tree"
  [ "$status" -eq 0 ]
  targets=$(python3 "$tree/tools/targets.py" list)
  for target in $targets; do
    [[ "$output" == *".ci/job target/$target .ci/target-job $target"* ]]
  done
  printf '\n[build.planted]\nabout = "planted"\ncache = { KESTRAVON_SANITIZE = "undefined" }\njob = "planted"\n' \
    >>"$tree/targets.toml"
  (cd "$tree" && python3 tools/targets.py jobs >build-ci-logs/table.mk)
  run make -n -f "$tree/.ci/jobs.mk" -C "$tree"
  [ "$status" -ne 0 ]
  [[ "$output" == *"names the job planted, which is no job of .ci/jobs.mk that builds"* ]]
  sed -i 's/^job = "planted"$/job = "checks"/' "$tree/targets.toml"
  (cd "$tree" && python3 tools/targets.py jobs >build-ci-logs/table.mk)
  run make -n -f "$tree/.ci/jobs.mk" -C "$tree"
  [ "$status" -ne 0 ]
  [[ "$output" == *"names the job checks, which is no job of .ci/jobs.mk that builds"* ]]
}

@test "every job of CI's job graph must have run: one that no goal reaches fails the run" {
  scratch_copy
  (cd "$tree" && mkdir -p build-ci-logs && python3 tools/targets.py jobs >build-ci-logs/table.mk)
  # A job runner that runs nothing and leaves the time .ci/job leaves.
  printf '#!/bin/sh\nname=$(printf %%s "$1" | tr / -)\necho 0 >"build-ci-logs/$name.time"\n' >"$BATS_TEST_TMPDIR/job"
  chmod +x "$BATS_TEST_TMPDIR/job"
  run make -C "$tree" -f .ci/jobs.mk -j 2 job="$BATS_TEST_TMPDIR/job"
  [ "$status" -eq 0 ]
  run "$tree/.ci/jobs-ran"
  [ "$status" -eq 0 ]
  [[ "$output" == *"jobs of .ci/jobs.mk ran"* ]]
  # The list `all` depends on, with the jobs that stand alone dropped from it.
  rm -f "$tree"/build-ci-logs/*.time
  sed -i 's/^\(all: .*\) \$(independent) /\1 /' "$tree/.ci/jobs.mk"
  all=$(grep '^all: ' "$tree/.ci/jobs.mk")
  [[ "$all" != *independent* ]]
  run make -C "$tree" -f .ci/jobs.mk -j 2 job="$BATS_TEST_TMPDIR/job"
  [ "$status" -eq 0 ]
  run "$tree/.ci/jobs-ran"
  [ "$status" -eq 1 ]
  [[ "$output" == *"did not run (no goal reaches them): "* ]]
  for job in checks clang asan tsan valgrind fuzz; do
    [[ " ${output#*reaches them): } " == *" $job "* ]]
  done
  rm "$tree/build-ci-logs/table.mk"
  run "$tree/.ci/jobs-ran"
  [ "$status" -eq 2 ]
}

@test "a build's job runs the workflow of every build whose row names that job; a job with no build, or a build with no job, stops" {
  scratch_copy
  printf '\n[build.planted]\nabout = "planted"\ncache = { KESTRAVON_SANITIZE = "undefined" }\njob = "asan"\n' \
    >>"$tree/targets.toml"
  mkdir -p "$BATS_TEST_TMPDIR/bin"
  printf '#!/bin/sh\necho "cmake $*"\n' >"$BATS_TEST_TMPDIR/bin/cmake"
  printf '#!/bin/sh\necho "Total Tests: 3"\n' >"$BATS_TEST_TMPDIR/bin/ctest"
  chmod +x "$BATS_TEST_TMPDIR/bin/cmake" "$BATS_TEST_TMPDIR/bin/ctest"
  PATH=$BATS_TEST_TMPDIR/bin:$PATH run "$tree/.ci/build-job" asan
  [ "$status" -eq 0 ]
  [[ "$output" == *"cmake --workflow --preset asan"* ]]
  [[ "$output" == *"cmake --workflow --preset planted"* ]]
  # a build of a testing job with no tests, or no test preset, fails its job
  printf '#!/bin/sh\necho "Total Tests: 0"\n' >"$BATS_TEST_TMPDIR/bin/ctest"
  PATH=$BATS_TEST_TMPDIR/bin:$PATH run "$tree/.ci/build-job" asan
  [ "$status" -eq 1 ]
  [[ "$output" == *"the asan build has no tests"* ]]
  printf '#!/bin/sh\necho "No such test preset" >&2\nexit 1\n' >"$BATS_TEST_TMPDIR/bin/ctest"
  PATH=$BATS_TEST_TMPDIR/bin:$PATH run "$tree/.ci/build-job" asan
  [ "$status" -eq 1 ]
  [[ "$output" == *"the asan build has no tests"* ]]
  PATH=$BATS_TEST_TMPDIR/bin:$PATH run "$tree/.ci/build-job" planted-job
  [ "$status" -eq 2 ]
  [[ "$output" == *"the table gives the job planted-job no build"* ]]
  sed -i 's/^job = "asan"$/job = ""/' "$tree/targets.toml"
  run python3 "$tree/tools/targets.py" jobs
  [ "$status" -eq 2 ]
  [[ "$output" == *"build planted: its job '' is no name of a job"* ]]
  sed -i 's/^job = ""$/job = "asan"\ntests = false/' "$tree/targets.toml"
  run python3 "$tree/tools/targets.py" jobs
  [ "$status" -eq 2 ]
  [[ "$output" == *"build planted: runs no tests (tests = false), yet builds them"* ]]
}

@test "shellcheck reads every shell script, whatever its name, and lets none silence all, undo its strictness or go without a reason" {
  scratch_copy
  printf '#!/usr/bin/env bash\nset -Eeuo pipefail\nshopt -s inherit_errexit\necho "$(false)"\n' >"$tree/tools/café script.sh"
  printf 'echo "$(false)"\n' >"$tree/tools/sourced.sh"
  # (the directives are spelt in two halves here, so that this file silences nothing)
  printf '#!/usr/bin/env bash\n# shell%s disable=all\nset -Eeuo pipefail\nshopt -s inherit_errexit\nset +e\nls $1\n' check \
    >"$tree/tools/quiet.sh"
  printf '#!/usr/bin/env bash\nset -Eeuo pipefail\nshopt -s inherit_errexit\n# shell%s disable=SC2086\nls $1\n' check \
    >"$tree/tools/unexplained.sh"
  printf '#!/usr/bin/env bash\nset -Eeuo pipefail\nshopt -s inherit_errexit\ntrue; set +o errexit\nfalse\n' >"$tree/tools/later.sh"
  printf '#!/usr/bin/env bash\nset -Eeuo pipefail\nshopt -s inherit_errexit\nset -x "+e"\nfalse\n' >"$tree/tools/quoted.sh"
  printf '#!/usr/bin/env bash\nset -Eeuo pipefail\nshopt -s inherit_errexit\nshopt -uo errexit\nfalse\n' >"$tree/tools/unset.sh"
  printf '#!/usr/bin/env bash\nset -Eeuo pipefail\nshopt -s inherit_errexit\n# shell%s disable=SC1000-SC9999\n# (a reason)\nls $1\n' check \
    >"$tree/tools/ranged.sh"
  printf 'ls $1\n' >"$tree/tools/step-helper"
  printf 'disable=all\n' >"$tree/.shellcheckrc"
  commit_all "planted scripts"
  SHELLCHECK_OPTS='--severity=error --exclude=SC2312' run "$repo/.ci/shellcheck" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"café script.sh"*"SC2312"* ]]
  [[ "$output" == *"tools/ranged.sh:4: silences every warning, or a range of them"* ]]
  [[ "$output" == *"tools/sourced.sh: a shell script with neither"* ]]
  [[ "$output" == *"tools/quiet.sh:2: silences every warning"* ]]
  [[ "$output" == *"tools/quiet.sh: undoes its strictness"* ]]
  [[ "$output" == *"tools/later.sh: undoes its strictness"* ]]
  [[ "$output" == *"tools/quoted.sh: undoes its strictness"* ]]
  [[ "$output" == *"tools/unset.sh: undoes its strictness"* ]]
  [[ "$output" == *"tools/step-helper: neither a #! line nor a name's ending tells what it is"* ]]
  [[ "$output" == *"tools/unexplained.sh:4: silences a warning without saying why"* ]]
  [[ "$output" == *".shellcheckrc: the checks are the same for every script"* ]]
}

@test "the built program's tests that need man and qemu fail, saying so, where the tool is missing, rather than vanish" {
  printf 'x' >"$BATS_TEST_TMPDIR/expected"
  run cmake "-DEMULATOR=$BATS_TEST_TMPDIR/no-qemu;-cpu;planted" -DPROGRAM=/bin/true \
    "-DEXPECTED=$BATS_TEST_TMPDIR/expected" "-DOUTPUT=$BATS_TEST_TMPDIR/out" -P "$repo/tests/check_report.cmake"
  [ "$status" -ne 0 ]
  # (CMake wraps a long message, so its words are looked for one by one)
  [[ "$output" == *"no emulator"* ]]
  [[ "$output" == *"setup-debian.sh"* ]]
  run cmake "-DMAN=$BATS_TEST_TMPDIR/no-man" "-DPAGE=$repo/doc/kestravon-hub.1" -P "$repo/tests/check_man_page.cmake"
  [ "$status" -ne 0 ]
  [[ "$output" == *"no man"* ]]
  [[ "$output" == *"setup-debian.sh"* ]]
  grep -q '^  add_test(NAME man_page.renders_without_warnings' "$repo/tests/CMakeLists.txt"
}
