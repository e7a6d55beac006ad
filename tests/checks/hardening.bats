#!/usr/bin/env bats
# The hardening check (tools/check-hardening.sh) on a planted build of the README's target: a small
# C program in place of kestravon-hub, with the record of options and the compile commands a build
# leaves, each case changing one of them.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

setup() {
  scratch_copy
  target=$(python3 "$tree/tools/targets.py" role readme)
  folder=$tree/$(python3 "$tree/tools/targets.py" folder "$target")
  lacks=$(python3 "$tree/tools/targets.py" get "$target" lacks)
  mkdir -p "$folder"
  options=(-fstack-protector-strong -fcf-protection=full -fPIE)
  {
    for option in "${options[@]}"; do echo "taken $option"; done
    for option in $lacks; do echo "not-offered $option"; done
  } >"$folder/hardening-options.txt"
  compile_commands "${options[@]}"
}

# The compile command of one source of the project's, with the options given.
compile_commands() {
  python3 - "$folder/compile_commands.json" "$tree/src/main.cpp" "$@" <<'PYTHON'
import json, shlex, sys
path, source, *options = sys.argv[1:]
json.dump([{"directory": "/", "file": source, "command": shlex.join(["c++", *options, "-c", source])}],
          open(path, "w"))
PYTHON
}

# The program: functions of the project's own (their names hold "kestravon"), one with an array on
# its stack, which the stack protector guards.
build_program() {  # GCC OPTION...
  compile_c "$folder/kestravon-hub" '
#include <stdio.h>
#include <string.h>
__attribute__((noinline)) void kestravon_fill(char* line, const char* text) { strcpy(line, text); }
__attribute__((noinline)) int kestravon_print(const char* text) {
  char line[64];
  kestravon_fill(line, text);
  return puts(line) < 0;
}
int main(int argc, char** argv) { return kestravon_print(argc > 5 ? argv[1] : "report"); }' "$@"
}

# shellcheck disable=SC2054  # the linker's options are one word, separated by commas
hardened=(-static-pie -fPIE -fstack-protector-strong -fcf-protection=full -Wl,-z,relro,-z,now,-z,noexecstack)

@test "a program with the protections its row and record say passes" {
  build_program "${hardened[@]}"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 0 ]
  [[ "$output" == *"of the project's functions check their stack canary"* ]]
  [[ "$output" == *"branch-protection marks in the project's code"* ]]
}

@test "a program whose own functions have no stack protector fails, whatever checksec says of its C library" {
  build_program "${hardened[@]/-fstack-protector-strong/-fno-stack-protector}"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"none of the project's functions checks a stack canary"* ]]
}

@test "a program linked without full RELRO fails" {
  build_program "${hardened[@]/-Wl,-z,relro,-z,now,-z,noexecstack/-Wl,-z,norelro}"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"expected Full RELRO"* ]]
}

@test "a build that took a branch protection whose marks are not in the code fails" {
  build_program "${hardened[@]/-fcf-protection=full/-fcf-protection=none}"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"has no mark of it"* ]]
}

@test "a source compiled without an option the build took fails, naming the option" {
  build_program "${hardened[@]}"
  compile_commands -fstack-protector-strong -fPIE
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"was compiled without -fcf-protection=full"* ]]
}

@test "an option the compiler left out that the row does not name fails; one the row names that the build took fails" {
  build_program "${hardened[@]}"
  sed -i 's/^taken -fcf-protection=full$/not-offered -fcf-protection=full/' "$folder/hardening-options.txt"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"the build left out -fcf-protection=full, which its compiler should take"* ]]
  sed -i 's/^not-offered -fcf-protection=full$/taken -fcf-protection=full/; s/^not-offered /taken /' \
    "$folder/hardening-options.txt"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"its row in the table says its compiler lacks"*"which the build took"* ]]
}

@test "a record line that is neither taken nor not-offered, or no record, fails" {
  build_program "${hardened[@]}"
  echo "planted -fwhatever" >>"$folder/hardening-options.txt"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"neither taken nor not-offered"* ]]
  rm "$folder/hardening-options.txt"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"its build has no protections"* ]]
}

@test "no program to check fails" {
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no "*"kestravon-hub: run cmake --workflow --preset"* ]]
}

@test "an option the row says the compiler lacks, which the build never asked for, fails: its probe was taken out" {
  build_program "${hardened[@]}"
  [ -n "$lacks" ]
  sed -i '/^not-offered /d' "$folder/hardening-options.txt"
  run "$tree/tools/check-hardening.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"which the build never asked for"* ]]
}
