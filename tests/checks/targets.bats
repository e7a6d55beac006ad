#!/usr/bin/env bats
# The table of targets (tools/targets.py) and its check (tools/check-targets.py): a faulty row is
# refused with a message naming what is wrong; a row added as CONTRIBUTING says is taken up by every
# consumer; a file that restates what the table says fails the check. The targets the cases work
# on are asked of the table, as any script asks it.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

setup() {
  scratch_copy
}

targets() { python3 "$tree/tools/targets.py" "$@"; }
# The first, or last, target of the table that matches.
first_target() {
  local all
  all=$(targets list "$@")
  echo "${all%%$'\n'*}"
}
last_target() {
  local all
  all=$(targets list "$@")
  echo "${all##*$'\n'}"
}

# Appends a row to the scratch copy's table: a copy of an existing target's under a new name.
copy_row() {  # EXISTING NEW
  python3 - "$tree/targets.toml" "$1" "$2" <<'PYTHON'
import re, sys
path, existing, new = sys.argv[1:]
text = open(path).read()
row = re.search(rf"^\[target\.{re.escape(existing)}\]\n(.*?)(?=^\[|\Z)", text, re.S | re.M).group(1)
open(path, "a").write(f"\n[target.{new}]\n{row.rstrip()}\n")
PYTHON
}

# Sets a field of a row of the scratch copy's table (to a TOML value), or with no value takes it out.
edit_row() {  # KIND.NAME FIELD [VALUE]
  python3 - "$tree/targets.toml" "$@" <<'PYTHON'
import re, sys
path, section, field, *value = sys.argv[1:]
text = open(path).read()
start = text.index(f"[{section}]\n") + len(section) + 3
end = text.find("\n[", start)
end = len(text) if end < 0 else end + 1
body = re.sub(rf"^{field} = .*\n", "", text[start:end], flags=re.M)
if value:
    body = f"{field} = {value[0]}\n" + body
open(path, "w").write(text[:start] + body + text[end:])
PYTHON
}

@test "the table as it stands is whole, and so is what is written from it" {
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 0 ]
  [[ "$output" == *"each described once"* ]]
}

@test "a row without a field is refused, naming the field" {
  target=$(first_target)
  edit_row "target.$target" runs
  run targets list
  [ "$status" -eq 2 ]
  [[ "$output" == *"target $target: no runs"* ]]
}

@test "a row on an unknown processor is refused, naming it" {
  target=$(first_target package=deb runs=qemu)
  copy_row "$target" "$target-copy"
  edit_row "target.$target-copy" processor '"loong64"'
  run targets list
  [ "$status" -eq 2 ]
  [[ "$output" == *"target $target-copy: its processor 'loong64' is no processor of the table"* ]]
}

@test "a row whose toolchain file does not exist is refused, naming the file" {
  target=$(first_target compiler=zig)
  edit_row "target.$target" toolchain '"cmake/planted.cmake"'
  run targets list
  [ "$status" -eq 2 ]
  [[ "$output" == *"target $target: its toolchain file cmake/planted.cmake does not exist"* ]]
}

@test "a value a field may not take, or a field the table does not describe, is refused" {
  target=$(first_target package=deb runs=qemu)
  edit_row "target.$target" package '"rpm"'
  edit_row "target.$target" mirror '"ftp"'
  run targets list
  [ "$status" -eq 2 ]
  [[ "$output" == *"target $target: package is 'rpm'"* ]]
  [[ "$output" == *"target $target: a field mirror"* ]]
}

@test "a row added as CONTRIBUTING says is taken up by every consumer, and passes the check" {
  target=$(first_target package=deb runs=qemu)
  copy_row "$target" "$target-copy"
  (cd "$tree" && python3 tools/targets.py write)
  commit_all "a row added"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 0 ]
  # its presets, with the workflow and package of the row it copies
  python3 - "$tree/CMakePresets.json" "$target-copy" <<'PYTHON'
import json, sys
presets, copy = json.load(open(sys.argv[1])), sys.argv[2]
for kind in ["configurePresets", "buildPresets", "testPresets", "workflowPresets", "packagePresets"]:
    names = [p["name"] for p in presets[kind]]
    if names.count(copy) != 1:
        sys.exit(f"{kind}: {names}")
steps = next(p for p in presets["workflowPresets"] if p["name"] == copy)["steps"]
if [s["type"] for s in steps] != ["configure", "build", "test", "package"]:
    sys.exit(f"its workflow's steps are {steps}")
PYTHON
  # the checks CI's job for it runs: the same as the row it copies
  original=$(targets checks "$target")
  copied=$(targets checks "$target-copy")
  [ -n "$copied" ]
  [ "$copied" = "$original" ]
  # CI's schedule
  run targets jobs
  [[ "$output" == *" $target-copy"$'\n'* || "$output" == *" $target-copy "* ]]
  # the pages' platform table
  grep -qF "| \`$target-copy\` |" "$tree/doc/platforms.md"
}

@test "a row added without writing what follows from it fails the check" {
  target=$(first_target package=deb runs=qemu)
  copy_row "$target" "$target-copy"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"CMakePresets.json is not what targets.toml makes of it"* ]]
  [[ "$output" == *"doc/platforms.md is not what targets.toml makes of it"* ]]
}

@test "a preset edited by hand fails the check" {
  target=$(first_target runs=qemu)
  cpu=$(targets get "$target" processor.qemu_cpu)
  sed -i "s|\"KESTRAVON_QEMU_CPU\": \"$cpu\"|\"KESTRAVON_QEMU_CPU\": \"max\"|" "$tree/CMakePresets.json"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"CMakePresets.json is not what targets.toml makes of it"* ]]
}

@test "a file that names a target, a build folder or a processor's fact fails the check, naming the line" {
  target=$(last_target runs=qemu)
  cpu=$(targets get "$target" processor.qemu_cpu)
  folder=$(targets folder asan)
  readme=$(targets role readme)
  printf '%s\n' "# $target" "x=$folder/kestravon-hub" "cpu=$cpu" "cmake --preset $readme" \
    >>"$tree/tools/check-valgrind.sh"
  commit_all "names"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"tools/check-valgrind.sh"*"names the target $target"* ]]
  [[ "$output" == *"names the build folder of asan"* ]]
  [[ "$output" == *"names the qemu_cpu of the processor"*"'$cpu'"* ]]
  [[ "$output" == *"names the target $readme"* ]]
}

@test "the files that may name one fact name no other: .gitignore, the Windows-on-ARM runner, the set-up script" {
  target=$(last_target runs=qemu)
  cpu=$(targets get "$target" processor.qemu_cpu)
  triple=$(targets get "$target" processor.triple)
  asan=$(targets folder asan)
  printf '%s/\n' "$asan" >>"$tree/.gitignore"
  printf '# %s\n' "$cpu" >>"$tree/tools/wine-arm64.sh"
  printf '# %s\n' "$triple" >>"$tree/tools/setup-debian.sh"
  commit_all "one fact more each"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *".gitignore:"*"names the build folder of asan"* ]]
  [[ "$output" == *"tools/wine-arm64.sh:"*"names the qemu_cpu of the processor"*"'$cpu'"* ]]
  [[ "$output" == *"tools/setup-debian.sh:"*"names the triple of the processor"* ]]
  run grep -c 'names the build folder of default\|names the qemu of' <<<"$output"
  [ "$output" = 0 ]
}

@test "a processor a GCC cross target builds for, whose compiler the set-up does not install, fails" {
  target=$(first_target compiler=gcc runs=qemu)
  triple=$(targets get "$target" processor.triple)
  sed -i "s/g++-${triple//_/-} //" "$tree/tools/setup-debian.sh"
  commit_all "no cross compiler"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"installs no g++-${triple//_/-}"* ]]
}

@test "names written in other shapes fail too: a triple before a hyphen, a folder without its slash, a quoted preset, a Zig target, a canary, a CPU's model, in a file whose name has a space" {
  target=$(last_target runs=qemu)
  triple=$(targets get "$target" processor.triple)
  cpu=$(targets get "$target" processor.qemu_cpu)
  canaried=$(first_target c_library=musl runs=natively)
  canary=$(targets get "$canaried" processor.canary)
  folder=$(targets folder tsan)
  readme=$(targets role readme)
  zig=$(first_target compiler=zig)
  arguments=$(targets cmake-args "$zig")
  zig_target=$(sed -n 's/^-DKESTRAVON_ZIG_TARGET=//p' <<<"$arguments")
  [ -n "$canary" ] && [ -n "$zig_target" ]
  printf '%s\n' "objdump=$triple-objdump" "folder=$folder" "cmake --preset '$readme'" "zig=$zig_target" \
    "canary='$canary'" "cpu=${cpu%%,*}" >"$tree/tools/my helper.sh"
  commit_all "names in other shapes"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"tools/my helper.sh:1 names the triple"* ]]
  [[ "$output" == *"tools/my helper.sh:2 names the build folder of tsan"* ]]
  [[ "$output" == *"tools/my helper.sh:3 names the target $readme"* ]]
  [[ "$output" == *"tools/my helper.sh:4 names the Zig target of"* ]]
  [[ "$output" == *"tools/my helper.sh:5 names the canary"* ]]
  model=${cpu%%,*}
  if [ ${#model} -ge 6 ]; then [[ "$output" == *"tools/my helper.sh:6 names the qemu_cpu"* ]]; fi
}

@test "a cross compiler the set-up names only in a comment is not installed: the check fails" {
  target=$(first_target compiler=gcc runs=qemu)
  triple=$(targets get "$target" processor.triple)
  package=g++-${triple//_/-}
  python3 - "$tree/tools/setup-debian.sh" "$package" <<'PYTHON'
import re, sys
path, package = sys.argv[1:]
text = open(path).read()
text = re.sub(rf"(cross\).*?)(?<=[( ]){re.escape(package)} ", r"\1", text)
text = text.replace("set -Eeuo pipefail\n", f"# {package}\nset -Eeuo pipefail\n", 1)
open(path, "w").write(text)
PYTHON
  grep -q "^# $package$" "$tree/tools/setup-debian.sh"
  commit_all "a compiler in a comment"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"cross group installs no $package"* ]]
}

@test "a section the table does not describe, a build named base, two targets in one folder, or a row that cannot be, is refused" {
  printf '\n[targets.planted]\nsystem = "Linux"\n' >>"$tree/targets.toml"
  run targets list
  [ "$status" -eq 2 ]
  [[ "$output" == *"sections ['targets'] that targets.toml does not describe"* ]]
  scratch_copy "$BATS_TEST_TMPDIR/second"
  target=$(first_target runs=qemu)
  processor=$(targets get "$target" processor)
  macos=$(first_target system=Darwin)
  native=$(first_target runs=natively compiler=gcc system=Linux)
  printf '\n[build.base]\nabout = "planted"\ncache = {}\njob = "asan"\n' >>"$tree/targets.toml"
  edit_row "target.$target" folder '"build"'
  edit_row "target.$macos" runs '"wine"'
  copy_row "$native" "$native-elsewhere"
  edit_row "target.$native-elsewhere" processor "\"$processor\""
  edit_row "target.$native-elsewhere" folder '"build-elsewhere"'
  run targets list
  [ "$status" -eq 2 ]
  [[ "$output" == *"base: a target's or build's name"* ]]
  [[ "$output" == *"its build folder build is"* ]]
  [[ "$output" == *"target $macos: a Darwin program cannot run wine"* ]]
  [[ "$output" == *"target $native-elsewhere: without a toolchain file it is built by this machine's GCC"* ]]
}

@test "a target that leaves out the unit tests, on a processor where no other target runs them, is refused" {
  lacking=$(first_target unit_tests=false)
  processor=$(targets get "$lacking" processor)
  others=$(targets list processor="$processor")
  for other in $others; do
    edit_row "target.$other" unit_tests false
  done
  run targets list
  [ "$status" -eq 2 ]
  [[ "$output" == *"target $lacking: leaves out the unit tests (unit_tests = false), and no target for $processor runs them"* ]]
}

@test "a page whose table's markers are gone or changed is refused, rather than left unchecked" {
  sed -i '/^<!-- targets: processors -->$/d' "$tree/doc/platforms.md"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 2 ]
  [[ "$output" == *"doc/platforms.md has the tables"* ]]
  scratch_copy "$BATS_TEST_TMPDIR/second"
  sed -i 's/^<!-- targets: hardening -->$/<!-- targets: hardening --> /' "$tree/doc/releasing.md"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 2 ]
  [[ "$output" == *"doc/releasing.md has the tables"* ]]
}

@test "a build added without writing what follows from it fails the check: CONTRIBUTING's table of builds is stale" {
  printf '\n[build.planted]\nabout = "planted"\ncache = { CMAKE_BUILD_TYPE = "Debug" }\njob = "asan"\n' >>"$tree/targets.toml"
  commit_all "a build"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"CONTRIBUTING.md is not what targets.toml makes of it"* ]]
}

@test "the Debian versions the README and CONTRIBUTING name are the README target's suites" {
  readme=$(targets role readme)
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 0 ]
  edit_row "target.$readme" suites '{bookworm = 12, trixie = 13, forky = 14}'
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"README.md says 'Debian 13 or 12', where the README target's suites give [12, 13, 14]"* ]]
  [[ "$output" == *"CONTRIBUTING.md says 'Debian 13 and 12'"* ]]
  git -C "$tree" checkout -q targets.toml
  sed -i 's/Debian 13 or 12/Debian 13, 12 or 11/' "$tree/CONTRIBUTING.md"
  sed -i 's/Debian 13 or 12/Debian/' "$tree/README.md"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"CONTRIBUTING.md says 'Debian 13, 12 or 11'"* ]]
  [[ "$output" == *"README.md names no Debian version"* ]]
}

@test "a suite without its version number is refused" {
  readme=$(targets role readme)
  edit_row "target.$readme" suites '{bookworm = "12", trixie = 13}'
  run targets suites
  [ "$status" -eq 2 ]
  [[ "$output" == *"the suite bookworm = '12' is not a Debian suite's name with its version number"* ]]
}
