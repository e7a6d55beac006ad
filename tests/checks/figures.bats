#!/usr/bin/env bats
# The figures check (tools/check-figures.sh) on planted pages, and the script that writes what it
# reads (bench/record.sh) on planted names and commands.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

setup() {
  scratch_copy
  page=$tree/doc/benchmarks.md
}

# A page of tables as bench/record.sh writes them: for each NAME:COMMAND:FILE..., a table NAME
# written by COMMAND that measured the files given (paths from the root, at their hashes now, or at
# the hash given after a '='); bench/update-docs.sh records those tables.
write_page() {  # NAME:COMMAND:FILE,FILE... ...
  local spec name command files entries entry sum block
  : >"$page"
  printf '#!/usr/bin/env bash\n' >"$tree/bench/update-docs.sh"
  for spec in "$@"; do
    IFS=: read -r name command files <<<"$spec"
    entries=()
    for entry in ${files//,/ }; do
      if [[ "$entry" == *=* ]]; then
        entries+=("$entry")
      else
        sum=$(sha256sum "$tree/$entry")
        entries+=("$entry=${sum:0:16}")
      fi
    done
    block=$(printf 'Written by `%s` at commit 0 on a day.\n\n| a | b |\n' "$command")
    sum=$(sha256sum <<<"$block")
    printf '<!-- %s: begin; table: %s; measured: %s -->\n%s\n<!-- %s: end -->\n\n' \
      "$name" "${sum:0:16}" "${entries[*]}" "$block" "$name" >>"$page"
    echo "bench/record.sh $name bench $command" >>"$tree/bench/update-docs.sh"
  done
}

@test "tables as written, whose every file is the same bytes, pass" {
  write_page startup:bench/startup.sh:bench/startup.sh,bench/floor.c lock-wait:tools/check-links.sh:tools/check-links.sh
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 0 ]
  [[ "$output" == *"table 'startup': as written, and every one of the 2 files it measured is the same bytes"* ]]
}

@test "a table whose file has changed is stale, and the check names the table and the file" {
  write_page "startup:bench/startup.sh:bench/startup.sh,bench/floor.c=0000000000000000"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"table 'startup' is stale: bench/floor.c changed"* ]]
}

@test "a figure edited by hand fails" {
  write_page startup:bench/startup.sh:bench/startup.sh
  sed -i 's/^| a | b |$/| a | c |/' "$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"table 'startup' is not the text bench/record.sh wrote"* ]]
}

@test "a table named as record.sh would not name it, with a space before its marker, or measuring nothing, is not passed over" {
  for name in lock_wait Startup; do
    write_page "$name:bench/startup.sh:bench/startup.sh"
    run "$tree/tools/check-figures.sh"
    [ "$status" -eq 1 ]
    [[ "$output" == *"a table's begin line that bench/record.sh does not write"* ]]
  done
  write_page startup:bench/startup.sh:bench/startup.sh
  sed -i 's/^<!-- startup: begin/ <!-- startup: begin/' "$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"a table's begin line that bench/record.sh does not write"* ]]
  write_page startup:bench/startup.sh:bench/startup.sh
  sed -i 's/; measured: .* -->$/; measured:   -->/' "$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
}

@test "a table without its end, with an entry that is no PATH=SHA256, or not naming its own command, fails" {
  write_page startup:bench/startup.sh:bench/startup.sh
  sed -i '/startup: end/d' "$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"has no end line"* ]]
  write_page "startup:bench/startup.sh:bench/startup.sh,floor-label=0123456789abcdef"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"entries that are not PATH=SHA256"* ]]
  write_page startup:bench/startup.sh:tools/check-links.sh
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"does not name the command that wrote it"* ]]
}

@test "a file a table measured that is not there means the check could not be made, and fails" {
  write_page "startup:bench/startup.sh:bench/startup.sh,build-planted/kestravon-hub=0123456789abcdef,/usr/lib/planted.so.1=0123456789abcdef"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"could not check, for want of build-planted/kestravon-hub /usr/lib/planted.so.1"* ]]
}

@test "a table bench/update-docs.sh does not record, or one it records that is gone, fails" {
  write_page startup:bench/startup.sh:bench/startup.sh hub-state:bench/scale.sh:bench/scale.sh
  echo "bench/record.sh lock-wait bench tools/check-links.sh" >>"$tree/bench/update-docs.sh"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"the tables are not those bench/update-docs.sh records"* ]]
}

@test "a page with no table fails" {
  printf '# Figures\n\nNone yet.\n' >"$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
}

@test "record.sh refuses a name the check would not read, and a command that fails or prints nothing, leaving the page as it was" {
  cp "$page" "$BATS_TEST_TMPDIR/before.md"
  run "$tree/bench/record.sh" lock_wait bench true
  [ "$status" -eq 2 ]
  [[ "$output" == *"'lock_wait' is no table name"* ]]
  run "$tree/bench/record.sh" startup bench false
  [ "$status" -eq 2 ]
  [[ "$output" == *"failed: nothing recorded"* ]]
  run "$tree/bench/record.sh" startup bench true
  [ "$status" -eq 2 ]
  [[ "$output" == *"printed nothing: nothing recorded"* ]]
  cmp "$page" "$BATS_TEST_TMPDIR/before.md"
}

@test "what record.sh writes, check-figures reads: as written, and current until the file measured changes" {
  folder=$(python3 "$tree/tools/targets.py" folder bench)
  mkdir -p "$tree/$folder/CMakeFiles/3.25.1"
  printf 'set(CMAKE_CXX_COMPILER "/usr/bin/g++")\n' >"$tree/$folder/CMakeFiles/3.25.1/CMakeCXXCompiler.cmake"
  write_page startup:tools/check-docs.py:tools/check-docs.py
  commit_all "a page of one table"
  run "$tree/bench/record.sh" startup bench tools/check-docs.py
  [ "$status" -eq 0 ]
  grep -q '^<!-- startup: begin; table: [0-9a-f]\{16\}; measured: tools/check-docs.py=[0-9a-f]\{16\} -->$' "$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 0 ]
  echo "# changed" >>"$tree/tools/check-docs.py"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"tools/check-docs.py changed since it was measured"* ]]
}
