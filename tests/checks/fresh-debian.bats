#!/usr/bin/env bats
# The fresh-Debian check (tools/check-fresh-debian.sh): the parts that decide what runs in the fresh
# root, on planted READMEs and apt sources. (Making the root itself is CI's job of the check.)

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

# Runs one of the check's functions in a shell that has sourced it.
in_check() {  # SCRIPT FUNCTION ARGUMENT...
  bash -c '. "$1" && shift && "$@"' _ "$@"
}

@test "a README block runs as a script that stops at its first failing line" {
  script=$(in_check "$repo/tools/check-fresh-debian.sh" block_script \
    $'true\nfalse\necho "100% tests passed, 0 tests failed out of 3"')
  run bash -c "$script"
  [ "$status" -ne 0 ]
  [[ "$output" != *"100% tests passed"* ]]
  script=$(in_check "$repo/tools/check-fresh-debian.sh" block_script \
    $'false && true\necho "100% tests passed, 0 tests failed out of 3"')
  run bash -c "$script"
  [ "$status" -ne 0 ]
  [[ "$output" != *"100% tests passed"* ]]
  script=$(in_check "$repo/tools/check-fresh-debian.sh" block_script \
    $'false && true   # set-up first\necho "100% tests passed, 0 tests failed out of 3"')
  run bash -c "$script"
  [ "$status" -ne 0 ]
  [[ "$output" != *"100% tests passed"* ]]
  script=$(in_check "$repo/tools/check-fresh-debian.sh" block_script \
    $'false |\n  cat\necho "100% tests passed, 0 tests failed out of 3"')
  run bash -c "$script"
  [ "$status" -ne 0 ]
  [[ "$output" != *"100% tests passed"* ]]
  script=$(in_check "$repo/tools/check-fresh-debian.sh" block_script $'true\necho done   # a comment')
  run bash -c "$script"
  [ "$status" -eq 0 ]
  [ "$output" = "done" ]
}

@test "the README's commands are read as committed, not as the working tree has them" {
  scratch_copy
  committed=$(in_check "$tree/tools/check-fresh-debian.sh" readme_command "## Test it")
  [ -n "$committed" ]
  sed -i '/^## Test it$/,/^## /s/^tools\/setup-debian.sh .*/echo planted/' "$tree/README.md"
  grep -q '^echo planted$' "$tree/README.md"
  run in_check "$tree/tools/check-fresh-debian.sh" readme_command "## Test it"
  [ "$status" -eq 0 ]
  [ "$output" = "$committed" ]
}

@test "only sources signed with Debian's archive keyring become the fresh root's" {
  apt=$BATS_TEST_TMPDIR/apt
  mkdir -p "$apt/sources.list.d"
  printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' 'Components: main' \
    'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' '' \
    'Types: deb' 'URIs: https://vendor.example/apt' 'Suites: stable' 'Components: main' \
    'Signed-By: /usr/share/keyrings/vendor.gpg' >"$apt/sources.list.d/planted.sources"
  echo 'deb https://other-vendor.example/debian stable main' >"$apt/sources.list"
  run in_check "$repo/tools/check-fresh-debian.sh" debian_sources trixie "$apt"
  [ "$status" -eq 0 ]
  [[ "$output" == *"deb http://deb.debian.org/debian trixie main"* ]]
  [[ "$output" != *vendor* ]]
}

@test "a source that names no keyring counts only when Debian's archive keyring verifies its release file" {
  apt=$BATS_TEST_TMPDIR/apt lists=$BATS_TEST_TMPDIR/lists
  mkdir -p "$apt/sources.list.d" "$lists"
  printf '%s\n' 'deb http://mirror.example/debian bookworm main' 'deb https://vendor.example/apt stable main' \
    'deb https://unfetched.example/apt stable main' >"$apt/sources.list"
  # a release file Debian signed, as apt keeps it for the mirror; the vendor's, signed by nobody
  # Debian's keyring knows
  signed=$(find /var/lib/apt/lists -maxdepth 1 -name '*_dists_*_InRelease' -print -quit)
  [ -n "$signed" ]
  gpgv --keyring /usr/share/keyrings/debian-archive-keyring.gpg "$signed"
  cp "$signed" "$lists/mirror.example_debian_dists_bookworm_InRelease"
  printf 'Origin: vendor\n' >"$lists/vendor.example_apt_dists_stable_InRelease"
  run in_check "$repo/tools/check-fresh-debian.sh" debian_sources trixie "$apt" "$lists"
  [ "$status" -eq 0 ]
  [[ "$output" == *"deb http://mirror.example/debian trixie main"* ]]
  [[ "$output" != *vendor* ]]
  [[ "$output" != *unfetched* ]]
}

@test "a test command that runs some of the preset's tests, or reports no count, fails; one that runs them all passes" {
  printf 'Test project /root/kestravon-hub/build\n  Test #1: a\n  Test #2: b\n\nTotal Tests: 2\n' >"$BATS_TEST_TMPDIR/listing"
  printf '100%% tests passed, 0 tests failed out of 1\n' >"$BATS_TEST_TMPDIR/some"
  run in_check "$repo/tools/check-fresh-debian.sh" whole_run "$BATS_TEST_TMPDIR/some" "$BATS_TEST_TMPDIR/listing"
  [ "$status" -eq 1 ]
  [ "$output" = "the test command ran 1 of the preset's 2 tests" ]
  printf '50%% tests passed, 1 tests failed out of 2\n' >"$BATS_TEST_TMPDIR/failed"
  run in_check "$repo/tools/check-fresh-debian.sh" whole_run "$BATS_TEST_TMPDIR/failed" "$BATS_TEST_TMPDIR/listing"
  [ "$status" -eq 1 ]
  [ "$output" = "CTest did not report every test passed" ]
  printf '100%% tests passed, 0 tests failed out of 2\n' >"$BATS_TEST_TMPDIR/all"
  run in_check "$repo/tools/check-fresh-debian.sh" whole_run "$BATS_TEST_TMPDIR/all" /dev/null
  [ "$status" -eq 1 ]
  [ "$output" = "ctest -N counted no tests" ]
  run in_check "$repo/tools/check-fresh-debian.sh" whole_run "$BATS_TEST_TMPDIR/all" "$BATS_TEST_TMPDIR/listing"
  [ "$status" -eq 0 ]
  [ "$output" = "100% tests passed, 0 tests failed out of 2" ]
}

@test "a root that cannot be entered, a command out of time or killed: could not run, not a failure" {
  run in_check "$repo/tools/check-fresh-debian.sh" in_root "$BATS_TEST_TMPDIR/no-root" "true"
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run: the root could not be entered"* ]]
  for status in 124 137; do
    run in_check "$repo/tools/check-fresh-debian.sh" could_not_run_if "$status" "ctest"
    [ "$status" -eq 2 ]
    [[ "$output" == *"could not run: 'ctest' "* ]]
  done
  for status in 0 1 8; do
    run in_check "$repo/tools/check-fresh-debian.sh" could_not_run_if "$status" "ctest"
    [ "$status" -eq 0 ]
    [ -z "$output" ]
  done
}
