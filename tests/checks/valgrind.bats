#!/usr/bin/env bats
# The valgrind check (tools/check-valgrind.sh), on planted programs: one that leaks, one that reads
# memory it does not own, and one that prints another report.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

# A program that prints the report, with the C lines given before it prints.
program() {  # NAME LINES
  local report
  report=$(report_c_string)
  compile_c "$BATS_TEST_TMPDIR/$1" "#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(void) {
  $2
  return fputs(\"$report\", stdout) < 0;
}" -O0
}

@test "a program that frees everything and prints the report passes" {
  program clean 'char* block = malloc(16); free(block);'
  run "$repo/tools/check-valgrind.sh" "$BATS_TEST_TMPDIR/clean"
  [ "$status" -eq 0 ]
}

@test "a program that leaks a block fails" {
  program leaks 'char* block = malloc(16); block[0] = 1; if (block[0] != 1) return 2;'
  run "$repo/tools/check-valgrind.sh" "$BATS_TEST_TMPDIR/leaks"
  [ "$status" -ne 0 ]
}

@test "a program that reads memory it does not own fails" {
  program reads 'char* block = malloc(16); volatile char c = block[20]; (void)c; free(block);'
  run "$repo/tools/check-valgrind.sh" "$BATS_TEST_TMPDIR/reads"
  [ "$status" -ne 0 ]
  [[ "$output" == *"Invalid read"* ]]
}

@test "a program that prints another report fails" {
  compile_c "$BATS_TEST_TMPDIR/other" '#include <stdio.h>
int main(void) { return puts("another report") < 0; }'
  run "$repo/tools/check-valgrind.sh" "$BATS_TEST_TMPDIR/other"
  [ "$status" -ne 0 ]
}

@test "a static program, or one whose heap valgrind never sees, could not be checked" {
  program static 'char* block = malloc(16); free(block);'
  gcc -O0 -static -o "$BATS_TEST_TMPDIR/static" "$BATS_TEST_TMPDIR/static.c"
  run "$repo/tools/check-valgrind.sh" "$BATS_TEST_TMPDIR/static"
  [ "$status" -eq 2 ]
  [[ "$output" == *"is not dynamically linked"* ]]
  report=$(report_c_string)
  compile_c "$BATS_TEST_TMPDIR/quiet" "#include <unistd.h>
int main(void) { static const char report[] = \"$report\"; return write(1, report, sizeof report - 1) < 0; }"
  run "$repo/tools/check-valgrind.sh" "$BATS_TEST_TMPDIR/quiet"
  [ "$status" -eq 2 ]
  [[ "$output" == *"saw no allocation"* ]]
}
