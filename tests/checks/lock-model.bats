#!/usr/bin/env bats
# The lock model's check (tools/check-lock-model.sh): every known-bad variant is caught by the search
# the check names for it, and the check says it could not run, rather than passing or failing, when
# the verifier runs out of memory, a tool fails, or the model could hide a cycle from it. (The
# searches on the lock as it is run in CI's lock-model job.)

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

@test "each known-bad variant is caught by the search named for it, and by no other verdict" {
  variants=$("$repo/tools/check-lock-model.sh" --list-variants)
  searches=$("$repo/tools/check-lock-model.sh" --list-searches)
  [ -n "$variants" ]
  while read -r variant search; do
    description=$(awk -v id="$search" '$1 == id { $1 = ""; sub(/^ /, ""); print }' <<<"$searches")
    [ -n "$description" ]
    run "$repo/tools/check-lock-model.sh" --variant "$variant"
    echo "$variant: exit $status"
    [ "$status" -eq 1 ]
    [[ "$output" == "FAILS  $description"* ]]
  done <<<"$variants"
}

@test "a variant whose change the model does not make is not caught, and says so" {
  scratch_copy
  sed -i 's/^  "reader-preference few-readers-destroy -DREADER_PREFERENCE"$/  "reader-preference few-readers-destroy -DPLANTED_NOTHING"/' \
    "$tree/tools/check-lock-model.sh"
  run "$tree/tools/check-lock-model.sh" --variant reader-preference
  [ "$status" -eq 0 ]
  [[ "$output" == *"holds"*"the reader-preference variant passed the search that must catch it"* ]]
}

@test "out of memory, the check did not finish: exit 2, not a pass" {
  run bash -c 'ulimit -v 400000 && "$1"' _ "$repo/tools/check-lock-model.sh"
  [ "$status" -eq 2 ]
  [[ "$output" == *"DID NOT FINISH"* ]]
}

@test "a tool that fails, a model that is not there, or an unknown variant: could not run" {
  mkdir -p "$BATS_TEST_TMPDIR/bin"
  printf '#!/bin/sh\nexit 1\n' >"$BATS_TEST_TMPDIR/bin/cc"
  chmod +x "$BATS_TEST_TMPDIR/bin/cc"
  run env PATH="$BATS_TEST_TMPDIR/bin:$PATH" "$repo/tools/check-lock-model.sh"
  [ "$status" -eq 2 ]
  [[ "$output" == *"COULD NOT RUN"* ]]
  run "$repo/tools/check-lock-model.sh" --model "$BATS_TEST_TMPDIR/planted.pml"
  [ "$status" -eq 2 ]
  run "$repo/tools/check-lock-model.sh" --variant planted
  [ "$status" -eq 2 ]
  [[ "$output" == *"unknown variant"* ]]
}

@test "a model with a label that exempts states from a search (progress, end, accept), also one a macro makes, is refused" {
  sed 's/^inline unlock_shared() {$/inline unlock_shared() {\nprogress_planted: skip;/' \
    "$repo/src/hub/rw_lock.pml" >"$BATS_TEST_TMPDIR/progress.pml"
  sed 's/^inline condition_wait(condition) {$/inline condition_wait(condition) {\nend_asleep: skip;/' \
    "$repo/src/hub/rw_lock.pml" >"$BATS_TEST_TMPDIR/end.pml"
  { echo '#define QUIET_LABEL progress_planted'
    sed 's/^inline unlock_shared() {$/inline unlock_shared() {\nQUIET_LABEL: skip;/' "$repo/src/hub/rw_lock.pml"
  } >"$BATS_TEST_TMPDIR/macro.pml"
  for model in progress end macro; do
    grep -qE '^(progress_planted|end_asleep|QUIET_LABEL): skip;$' "$BATS_TEST_TMPDIR/$model.pml"
    run "$repo/tools/check-lock-model.sh" --model "$BATS_TEST_TMPDIR/$model.pml" --variant wake-one-writer
    echo "$model: exit $status"
    [ "$status" -eq 2 ]
    [[ "$output" == *"labels that would hide faults"* ]]
  done
}

@test "a model that makes a macro of one of Promela's words, which could switch its assertions off, is refused, however it hides it" {
  model=$repo/src/hub/rw_lock.pml
  { echo '#define assert(x) skip'; cat "$model"; } >"$BATS_TEST_TMPDIR/plain.pml"
  { echo '#define assert(x) skip'; cat "$model"; echo '#undef assert'; } >"$BATS_TEST_TMPDIR/undefined.pml"
  { printf '#if __has_include("spin.txt")\n#define assert(x) skip\n#endif\n'; cat "$model"; } >"$BATS_TEST_TMPDIR/elsewhere.pml"
  { printf '#define ass\\\nert(x) skip\n'; cat "$model"; } >"$BATS_TEST_TMPDIR/continued.pml"
  { echo '%:define assert(x) skip'; cat "$model"; } >"$BATS_TEST_TMPDIR/digraph.pml"
  { echo '#include "muted.h"'; cat "$model"; } >"$BATS_TEST_TMPDIR/included.pml"
  echo '#define assert(x) skip' >"$BATS_TEST_TMPDIR/muted.h"
  for planted in plain undefined elsewhere continued digraph included; do
    run "$repo/tools/check-lock-model.sh" --model "$BATS_TEST_TMPDIR/$planted.pml" --variant reader-preference
    echo "$planted: exit $status"
    [ "$status" -eq 2 ]
    [[ "$output" == *"includes a file, makes a macro of a word of Promela's own or"* ]]
  done
}

@test "a model that defines a switch of the check's own, which would take a property out of every search, is refused; a default under its #ifndef is not" {
  model=$repo/src/hub/rw_lock.pml
  { echo '#define NO_FOLD_CHECK 1'; cat "$model"; } >"$BATS_TEST_TMPDIR/switched.pml"
  { echo '#ifdef READERS'; echo '#undef READERS'; echo '#endif'; cat "$model"; } >"$BATS_TEST_TMPDIR/undone.pml"
  for planted in switched undone; do
    run "$repo/tools/check-lock-model.sh" --model "$BATS_TEST_TMPDIR/$planted.pml" --variant reader-preference
    echo "$planted: exit $status"
    [ "$status" -eq 2 ]
    [[ "$output" == *"defines a switch of this check's"* ]]
  done
  grep -qx '#ifndef READERS' "$model"
  grep -qx '#define READERS 2' "$model"
}

@test "a liveness search with no claim to search for is not a pass: the verifier must say what it searched for" {
  sed 's/^ltl everyone_gets_in .*/skip_claim_planted/; /^ltl everyone_gets_in {$/,/^}$/d; /^skip_claim_planted$/d' \
    "$repo/src/hub/rw_lock.pml" >"$BATS_TEST_TMPDIR/unclaimed.pml"
  run grep -c '^ltl' "$BATS_TEST_TMPDIR/unclaimed.pml"
  [ "$output" = 0 ]
  run "$repo/tools/check-lock-model.sh" --model "$BATS_TEST_TMPDIR/unclaimed.pml" --variant reader-preference-unbounded
  [ "$status" -eq 2 ]
  [[ "$output" == *"DID NOT FINISH  every waiter gets in"*"did not search for never claim"* ]]
}
