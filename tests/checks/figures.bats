#!/usr/bin/env bats
# The figures check (tools/check-figures.sh) on planted pages, and the script that writes what it
# reads (bench/record.sh) on planted names and commands.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

# A page with one table named NAME that measured the files given (paths from the root), at their
# hashes now, or at the hash given after a '=' .
page_with_table() {  # PAGE NAME ENTRY...
  local page=$1 name=$2 entries=() entry sum
  shift 2
  for entry in "$@"; do
    if [[ "$entry" == *=* ]]; then
      entries+=("$entry")
    else
      sum=$(sha256sum "$repo/$entry")
      entries+=("$entry=${sum:0:16}")
    fi
  done
  printf '# Figures\n\n<!-- %s: begin; measured: %s -->\n| a | b |\n<!-- %s: end -->\n' \
    "$name" "${entries[*]}" "$name" >"$page"
}

@test "a table whose every file is the same bytes passes" {
  page_with_table "$BATS_TEST_TMPDIR/page.md" startup tools/check-links.sh bench/floor.c
  run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 0 ]
  [[ "$output" == *"table 'startup': every one of the 2 files it measured is the same bytes"* ]]
}

@test "a table whose file has changed is stale, and the check names the table and the file" {
  page_with_table "$BATS_TEST_TMPDIR/page.md" startup tools/check-links.sh "bench/floor.c=0000000000000000"
  run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 1 ]
  [[ "$output" == *"table 'startup' is stale: bench/floor.c changed"* ]]
}

@test "a table of a name record.sh does not write is not passed over" {
  for name in lock_wait Startup; do
    page_with_table "$BATS_TEST_TMPDIR/page.md" "$name" "bench/floor.c=0000000000000000"
    run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
    [ "$status" -eq 1 ]
    [[ "$output" == *"a table named '$name', which bench/record.sh does not write"* ]]
  done
}

@test "a table without its end, without what it measured, or with an entry that is no LABEL=SHA256 fails" {
  page_with_table "$BATS_TEST_TMPDIR/page.md" startup bench/floor.c
  sed -i '/startup: end/d' "$BATS_TEST_TMPDIR/page.md"
  run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 1 ]
  [[ "$output" == *"has no end line"* ]]
  printf '<!-- startup: begin -->\n<!-- startup: end -->\n' >"$BATS_TEST_TMPDIR/page.md"
  run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 1 ]
  [[ "$output" == *"names nothing it measured"* ]]
  page_with_table "$BATS_TEST_TMPDIR/page.md" startup "bench/floor.c=zz"
  run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 1 ]
  [[ "$output" == *"entries that are not LABEL=SHA256"* ]]
}

@test "a file a table measured that is not there means the check could not be made, and fails" {
  page_with_table "$BATS_TEST_TMPDIR/page.md" startup "build-planted/kestravon-hub=0123456789abcdef" \
    "startup:planted-label=0123456789abcdef" "/usr/lib/planted.so.1=0123456789abcdef"
  run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 1 ]
  [[ "$output" == *"could not check, for want of build-planted/kestravon-hub startup:planted-label /usr/lib/planted.so.1"* ]]
}

@test "a page with no table fails" {
  printf '# Figures\n\nNone yet.\n' >"$BATS_TEST_TMPDIR/page.md"
  run "$repo/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 1 ]
}

@test "record.sh refuses a name the check would not read, and a command that fails or prints nothing, leaving the page as it was" {
  scratch_copy
  cp "$tree/doc/benchmarks.md" "$BATS_TEST_TMPDIR/before.md"
  run "$tree/bench/record.sh" lock_wait bench true
  [ "$status" -eq 2 ]
  [[ "$output" == *"'lock_wait' is no table name"* ]]
  run "$tree/bench/record.sh" startup bench false
  [ "$status" -eq 2 ]
  [[ "$output" == *"failed: nothing recorded"* ]]
  run "$tree/bench/record.sh" startup bench true
  [ "$status" -eq 2 ]
  [[ "$output" == *"printed nothing: nothing recorded"* ]]
  cmp "$tree/doc/benchmarks.md" "$BATS_TEST_TMPDIR/before.md"
}

@test "what record.sh writes, check-figures reads: current until the file measured changes" {
  scratch_copy
  folder=$(python3 "$tree/tools/targets.py" folder bench)
  mkdir -p "$tree/$folder/CMakeFiles/3.25.1"
  printf 'set(CMAKE_CXX_COMPILER "/usr/bin/g++")\n' >"$tree/$folder/CMakeFiles/3.25.1/CMakeCXXCompiler.cmake"
  run "$tree/bench/record.sh" startup bench tools/check-links.sh
  [ "$status" -eq 0 ]
  grep -q '^<!-- startup: begin; measured: tools/check-links.sh=[0-9a-f]\{16\} -->$' "$tree/doc/benchmarks.md"
  grep -qF "Written by \`tools/check-links.sh\` at commit " "$tree/doc/benchmarks.md"
  sed -n '/startup: begin/,/startup: end/p' "$tree/doc/benchmarks.md" >"$BATS_TEST_TMPDIR/page.md"
  run "$tree/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 0 ]
  echo "# changed" >>"$tree/tools/check-links.sh"
  run "$tree/tools/check-figures.sh" "$BATS_TEST_TMPDIR/page.md"
  [ "$status" -eq 1 ]
  [[ "$output" == *"tools/check-links.sh changed since it was measured"* ]]
}
