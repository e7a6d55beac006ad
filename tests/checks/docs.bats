#!/usr/bin/env bats
# The pages' check against the build (tools/check-docs.py), on planted pages in a scratch copy.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

setup() {
  scratch_copy
}

@test "the pages as they stand agree with the build" {
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 0 ]
}

@test "a set-up group without its row, and a row for no group, fail" {
  sed -i '/^| `model` |/d' "$tree/CONTRIBUTING.md"
  sed -i 's/^| `rust` |/| `planted` |/' "$tree/CONTRIBUTING.md"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"has no row for the group 'model'"* ]]
  [[ "$output" == *"has no row for the group 'rust'"* ]]
  [[ "$output" == *"names 'planted', which is no group"* ]]
}

@test "an option of the build or of the presets without its row, and a row for no option, fail" {
  sed -i 's/^| `KESTRAVON_HARDEN` |/| `KESTRAVON_PLANTED` |/; s/`KESTRAVON_ZIG_CPU`, //' "$tree/CONTRIBUTING.md"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no row for KESTRAVON_HARDEN"* ]]
  [[ "$output" == *"no row for KESTRAVON_ZIG_CPU"* ]]
  [[ "$output" == *"names KESTRAVON_PLANTED, which the build never uses"* ]]
}

@test "a page that names a preset there is not fails" {
  printf '\nRun `cmake --workflow --preset planted`, `ctest --preset package` and `cmake --build --preset=gone`.\n' >>"$tree/doc/fuzzing.md"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"'cmake --workflow --preset planted' names no workflow preset"* ]]
  [[ "$output" == *"'ctest --preset package' names no test preset"* ]]
  [[ "$output" == *"'cmake --build --preset=gone' names no build preset"* ]]
}

@test "a preset named in another form, with options before it, quoted or run on, is still checked" {
  cat >>"$tree/doc/fuzzing.md" <<'MARKDOWN'

    cmake --fresh --preset planted-fresh
    ctest --output-on-failure --preset planted-tests
    cmake -S . --preset "planted-quoted"
    cmake --workflow  --preset planted-spaced
    cmake --workflow --preset asan_old
    --preset lonely
MARKDOWN
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"'cmake --fresh --preset planted-fresh' names no configure preset"* ]]
  [[ "$output" == *"'ctest --output-on-failure --preset planted-tests' names no test preset"* ]]
  [[ "$output" == *"names no configure preset"*"planted-quoted"* || "$output" == *"planted-quoted"*"names no configure preset"* ]]
  [[ "$output" == *"'cmake --workflow  --preset planted-spaced' names no workflow preset"* ]]
  [[ "$output" == *"'cmake --workflow --preset asan_old' names no workflow preset"* ]]
  [[ "$output" == *"'--preset lonely' follows no cmake, ctest or cpack command"* ]]
}

@test "a README whose report is not the program's fails" {
  sed -i 's/\[FLEET\] Active Agent Pods: 4/[FLEET] Active Agent Pods: 5/' "$tree/README.md"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"is not tests/expected_report.txt"* ]]
}

@test "a row for an option whose name only begins another's fails" {
  sed -i 's/^| `KESTRAVON_HARDEN` |/| `KESTRAVON_DEB` |/' "$tree/CONTRIBUTING.md"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"names KESTRAVON_DEB, which the build never uses"* ]]
}

@test "an option's default in the table that is not the build's fails" {
  sed -i 's/^| `KESTRAVON_HARDEN` | ON |/| `KESTRAVON_HARDEN` | OFF |/' "$tree/CONTRIBUTING.md"
  sed -i 's/^\(| `KESTRAVON_BUILD_FUZZERS`, `KESTRAVON_FUZZ_SECONDS` | OFF, \)30 |/\160 |/' "$tree/CONTRIBUTING.md"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"gives KESTRAVON_HARDEN the default 'OFF', the build ON"* ]]
  [[ "$output" == *"gives KESTRAVON_FUZZ_SECONDS the default '60', the build 30"* ]]
}

@test "an option declared in any CMake file of the tree, however spaced, needs its row" {
  mkdir -p "$tree/cmake/extra"
  printf 'option (KESTRAVON_PLANTED_OPTION "planted" OFF)\n' >"$tree/cmake/extra/planted.cmake"
  commit_all "an option"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no row for KESTRAVON_PLANTED_OPTION"* ]]
}

@test "a commit in CHANGELOG that is not of the history, or off the history that leads to HEAD, fails" {
  sed -i '0,/^- /s/^- \(.*\)$/- \1 (0123abc)/' "$tree/CHANGELOG.md"
  commit_all "a made-up commit"
  git -C "$tree" checkout -q -b aside
  commit_all "a commit of a branch only"
  aside=$(git -C "$tree" rev-parse --short=9 HEAD)
  git -C "$tree" checkout -q -
  printf '\n- A change made on a branch that never merged (%s).\n' "$aside" >>"$tree/CHANGELOG.md"
  commit_all "names the branch's commit"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"names 0123abc, which is no commit"* ]]
  [[ "$output" == *"names $aside, which is no commit"* ]]
}

@test "a commit in CHANGELOG's brackets written all in digits, short or in capitals is still checked" {
  printf '\n- Planted (7654321).\n- Planted (5d6f9f, 538B0BB).\n' >>"$tree/CHANGELOG.md"
  commit_all "planted commits"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"names 7654321, which is no commit"* ]]
  [[ "$output" == *"names the commit '5d6f9f', which is not a short hash"* ]]
  [[ "$output" == *"names the commit '538B0BB', which is not a short hash"* ]]
}

@test "a tree without its history could not be checked" {
  git clone -q --depth 1 "file://$tree" "$BATS_TEST_TMPDIR/shallow"
  run python3 "$tree/tools/check-docs.py" "$BATS_TEST_TMPDIR/shallow"
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run"* ]]
  rm -rf "$tree/.git"
  run python3 "$tree/tools/check-docs.py" "$tree"
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run"* ]]
}
