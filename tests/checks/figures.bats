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
# the hash given after a '='), and a file of the bench build's folder; bench/update-docs.sh records
# those tables, each on the bench build, by the same command.
write_page() {  # NAME:COMMAND:FILE,FILE... ...
  local planted_table name command files entries entry sum block folder
  folder=$(python3 "$tree/tools/targets.py" folder bench)
  mkdir -p "$tree/$folder"
  echo planted >"$tree/$folder/planted"
  : >"$page"
  printf '#!/usr/bin/env bash\n[ "$1" = --list ] || exit 2\n' >"$tree/bench/update-docs.sh"
  for planted_table in "$@"; do
    IFS=: read -r name command files <<<"$planted_table"
    entries=()
    for entry in ${files//,/ } "$folder/planted"; do
      if [[ "$entry" == *=* ]]; then
        entries+=("$entry")
      else
        sum=$(sha256sum "$tree/$entry")
        entries+=("$entry=${sum:0:16}")
      fi
    done
    block=$(printf 'Written by `%s` at commit 0 on a day, on 1 cores of\nplanted, Linux. Built with `bench`: planted.\n\n| a | b |\n' "$command")
    sum=$(printf '%s\nmeasured: %s\n' "$block" "${entries[*]}" | sha256sum)
    printf '<!-- %s: begin; table: %s; measured: %s -->\n%s\n<!-- %s: end -->\n\n' \
      "$name" "${sum:0:16}" "${entries[*]}" "$block" "$name" >>"$page"
    echo "echo '$name bench $command'" >>"$tree/bench/update-docs.sh"
  done
}

@test "tables as written, whose every file is the same bytes, pass" {
  write_page startup:bench/startup.sh:bench/startup.sh,bench/floor.c lock-wait:tools/check-links.py:tools/check-links.py
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 0 ]
  [[ "$output" == *"table 'startup': as written, and every one of the 3 files it measured is the same bytes"* ]]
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

@test "a file taken out of a table's list of what it measured fails, though the file is the same bytes" {
  write_page startup:bench/startup.sh:bench/startup.sh,bench/floor.c
  sed -i 's| bench/floor.c=[0-9a-f]*||' "$page"
  grep -q '^<!-- startup: begin; .*measured: bench/startup.sh=' "$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"does not list what it measured"* ]]
}

@test "a table measured on other builds than bench/update-docs.sh names for it now, or on a build it measured nothing of, fails" {
  write_page startup:bench/startup.sh:bench/startup.sh
  sed -i "s/^echo 'startup bench /echo 'startup bench,bench-plain /" "$tree/bench/update-docs.sh"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"table 'startup' was measured on bench, not on the builds bench/update-docs.sh names for it now (bench bench-plain)"* ]]
  write_page startup:bench/startup.sh:bench/startup.sh
  folder=$(python3 "$tree/tools/targets.py" folder bench)
  plain=$(python3 "$tree/tools/targets.py" folder bench-plain)
  # the same table, its begin line written as record.sh would with the bench-plain build named and
  # nothing of its folder measured
  python3 - "$page" "$folder" "$plain" <<'PYTHON'
import hashlib, re, sys
path, folder, plain = sys.argv[1:]
text = open(path).read().replace("Built with `bench`: planted.", "Built with `bench`: planted; `bench-plain`: planted.")
begin = re.search(r"^<!-- startup: begin; table: [0-9a-f]{16}; measured: (.*) -->$", text, re.M)
table = text[begin.end() + 1:text.index("<!-- startup: end -->")]
digest = hashlib.sha256(f"{table}measured: {begin.group(1)}\n".encode()).hexdigest()[:16]
text = text[:begin.start()] + f"<!-- startup: begin; table: {digest}; measured: {begin.group(1)} -->" + text[begin.end():]
open(path, "w").write(text)
PYTHON
  sed -i "s/^echo 'startup bench /echo 'startup bench,bench-plain /" "$tree/bench/update-docs.sh"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"table 'startup' names the builds bench-plain but measured nothing of theirs"* ]]
}

@test "a table written by another command, or with other arguments, than bench/update-docs.sh gives it now fails" {
  write_page startup:bench/startup.sh:bench/startup.sh
  sed -i "s|^echo 'startup bench bench/startup.sh'$|echo 'startup bench bench/startup.sh 20'|" "$tree/bench/update-docs.sh"
  grep -q "startup.sh 20'$" "$tree/bench/update-docs.sh"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"table 'startup' was written by 'bench/startup.sh', not by the command bench/update-docs.sh gives it now ('bench/startup.sh 20')"* ]]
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
  [[ "$output" == *"line "*": a table's begin line that bench/record.sh does not write: <!-- startup: begin; "*"measured:   -->"* ]]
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
  write_page startup:bench/startup.sh:tools/check-links.py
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
  echo "echo 'lock-wait bench tools/check-links.py'" >>"$tree/bench/update-docs.sh"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"the tables are not those bench/update-docs.sh records"* ]]
}

@test "a page with no table fails" {
  printf '# Figures\n\nNone yet.\n' >"$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"check-figures: no tables in "* ]]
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
  printf '#!/bin/sh\necho "| a | b |"\n' >"$tree/$folder/table.sh"
  chmod +x "$tree/$folder/table.sh"
  write_page "startup:$folder/table.sh:tools/check-docs.py"
  commit_all "a page of one table"
  run "$tree/bench/record.sh" startup bench "$folder/table.sh"
  [ "$status" -eq 0 ]
  grep -q "^<!-- startup: begin; table: [0-9a-f]\{16\}; measured: $folder/table.sh=[0-9a-f]\{16\} -->\$" "$page"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 0 ]
  echo "# changed" >>"$tree/$folder/table.sh"
  run "$tree/tools/check-figures.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"$folder/table.sh changed since it was measured"* ]]
}
