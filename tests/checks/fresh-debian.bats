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
  script=$(in_check "$repo/tools/check-fresh-debian.sh" block_script $'true\necho done')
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
