#!/usr/bin/env bats
# The table of targets (tools/targets.py) and its check (tools/check-targets.py): a faulty row is
# refused with a message naming what is wrong; a row added as CONTRIBUTING says is taken up by every
# consumer; a file that restates what the table says fails the check.

# shellcheck disable=SC2154  # $tree is set by scratch_copy, in helpers.bash
load helpers

setup() {
  scratch_copy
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
  [[ "$output" == *"12 targets"* || "$output" == *"targets ("* ]]
}

@test "a row without a field is refused, naming the field" {
  edit_row target.macos-arm64 runs
  run python3 "$tree/tools/targets.py" list
  [ "$status" -eq 2 ]
  [[ "$output" == *"target macos-arm64: no runs"* ]]
}

@test "a row on an unknown processor is refused, naming it" {
  copy_row linux-arm64-musl linux-loong64-musl
  edit_row target.linux-loong64-musl processor '"loong64"'
  run python3 "$tree/tools/targets.py" list
  [ "$status" -eq 2 ]
  [[ "$output" == *"its processor 'loong64' is no processor of the table"* ]]
}

@test "a row whose toolchain file does not exist is refused, naming the file" {
  sed -i 's|toolchain = "cmake/mingw-w64.cmake"|toolchain = "cmake/mingw-w64-i686.cmake"|' "$tree/targets.toml"
  run python3 "$tree/tools/targets.py" list
  [ "$status" -eq 2 ]
  [[ "$output" == *"toolchain file cmake/mingw-w64-i686.cmake does not exist"* ]]
}

@test "a value a field may not take, or a field the table does not describe, is refused" {
  sed -i 's|package = "tarball"|package = "rpm"|; s|^readme = true|readme = true\nmirror = "ftp"|' "$tree/targets.toml"
  run python3 "$tree/tools/targets.py" list
  [ "$status" -eq 2 ]
  [[ "$output" == *"package is 'rpm'"* ]]
  [[ "$output" == *"a field mirror"* ]]
}

@test "a row added as CONTRIBUTING says is taken up by every consumer, and passes the check" {
  copy_row linux-arm64-musl linux-arm64-musl-again
  (cd "$tree" && python3 tools/targets.py write)
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 0 ]
  # its presets, with the workflow and package of the row it copies
  python3 - "$tree/CMakePresets.json" <<'PYTHON'
import json, sys
presets = json.load(open(sys.argv[1]))
for kind in ["configurePresets", "buildPresets", "testPresets", "workflowPresets", "packagePresets"]:
    names = [p["name"] for p in presets[kind]]
    assert names.count("linux-arm64-musl-again") == 1, (kind, names)
steps = next(p for p in presets["workflowPresets"] if p["name"] == "linux-arm64-musl-again")["steps"]
if [s["type"] for s in steps] != ["configure", "build", "test", "package"]:
    sys.exit(f"its workflow's steps are {steps}")
PYTHON
  # the checks CI's job for it runs, the same as the row it copies
  original=$(python3 "$tree/tools/targets.py" checks linux-arm64-musl)
  copied=$(python3 "$tree/tools/targets.py" checks linux-arm64-musl-again)
  [ -n "$copied" ]
  [ "$copied" = "$original" ]
  # CI's schedule
  run python3 "$tree/tools/targets.py" jobs
  [[ "$output" == *" linux-arm64-musl-again "* || "$output" == *" linux-arm64-musl-again"$'\n'* ]]
  # the pages' platform table
  grep -qF "| \`linux-arm64-musl-again\` |" "$tree/doc/platforms.md"
}

@test "a row added without writing what follows from it fails the check" {
  copy_row linux-arm64-musl linux-arm64-musl-again
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"CMakePresets.json is not what targets.toml makes of it"* ]]
  [[ "$output" == *"doc/platforms.md is not what targets.toml makes of it"* ]]
}

@test "a preset edited by hand fails the check" {
  sed -i 's|"KESTRAVON_QEMU_CPU": "cortex-a53"|"KESTRAVON_QEMU_CPU": "max"|' "$tree/CMakePresets.json"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"CMakePresets.json is not what targets.toml makes of it"* ]]
}

@test "a file that names a target, a build folder or a processor's fact fails the check, naming the line" {
  printf '%s\n' '# linux-armhf-musl' 'x=build-asan/kestravon-hub' 'cpu=cortex-a53' 'cmake --preset default' \
    >>"$tree/tools/check-valgrind.sh"
  commit_all "names"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"tools/check-valgrind.sh"*"names the target linux-armhf-musl"* ]]
  [[ "$output" == *"names the build folder of asan"* ]]
  [[ "$output" == *"names the qemu_cpu of the processor arm64"* ]]
  [[ "$output" == *"names the target default"* ]]
}

@test "a processor a GCC cross target builds for, whose compiler the set-up does not install, fails" {
  sed -i 's/g++-riscv64-linux-gnu //' "$tree/tools/setup-debian.sh"
  commit_all "no riscv64 compiler"
  run python3 "$tree/tools/check-targets.py" "$tree"
  [ "$status" -eq 1 ]
  [[ "$output" == *"installs no g++-riscv64-linux-gnu"* ]]
}
