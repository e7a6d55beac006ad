#!/usr/bin/env bats
# The reproducibility check (tools/check-reproducible.sh): what it refuses before it builds again,
# and how it compares the two builds' packages, on planted folders.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

setup() {
  scratch_copy
  packaged=$(python3 "$tree/tools/targets.py" list package=deb runs=qemu)
  target=${packaged%%$'\n'*}
  folder=$tree/$(python3 "$tree/tools/targets.py" folder "$target")
}

# A packages folder as a workflow leaves it: a package, its SBOM, and SHA256SUMS.
packages_folder() {  # FOLDER
  mkdir -p "$1"
  printf 'package' >"$1/kestravon-hub_1.0.0-1_planted.deb"
  printf '{}' >"$1/kestravon-hub_1.0.0-1_planted.deb.spdx.json"
  (cd "$1" && sha256sum ./* >SHA256SUMS)
}

@test "an emptied packages folder could not be compared, and says so before building anything" {
  mkdir -p "$folder/packages"
  run "$tree/tools/check-reproducible.sh" "$target"
  [ "$status" -eq 2 ]
  [[ "$output" == *"holds no package with its SBOM and SHA256SUMS"* ]]
  packages_folder "$folder/packages"
  rm "$folder/packages/"*.spdx.json
  run "$tree/tools/check-reproducible.sh" "$target"
  [ "$status" -eq 2 ]
  [[ "$output" == *"holds no package with its SBOM and SHA256SUMS"* ]]
}

@test "a tree with uncommitted changes could not be built again as committed" {
  packages_folder "$folder/packages"
  echo "# changed" >>"$tree/README.md"
  run "$tree/tools/check-reproducible.sh" "$target"
  [ "$status" -eq 2 ]
  [[ "$output" == *"commit first"* ]]
}

@test "two builds whose packages are the same bytes pass; one file that differs, or one more, fails" {
  packages_folder "$BATS_TEST_TMPDIR/first"
  packages_folder "$BATS_TEST_TMPDIR/second"
  run bash -c '. "$1" && compare_folders "$2" "$3" planted' _ "$tree/tools/check-reproducible.sh" \
    "$BATS_TEST_TMPDIR/first" "$BATS_TEST_TMPDIR/second"
  [ "$status" -eq 0 ]
  [[ "$output" == *"3 files of planted compared"* ]]
  printf 'other' >"$BATS_TEST_TMPDIR/second/kestravon-hub_1.0.0-1_planted.deb"
  run bash -c '. "$1" && compare_folders "$2" "$3" planted' _ "$tree/tools/check-reproducible.sh" \
    "$BATS_TEST_TMPDIR/first" "$BATS_TEST_TMPDIR/second"
  [ "$status" -eq 1 ]
  [[ "$output" == *"DIFFERENT: planted/kestravon-hub_1.0.0-1_planted.deb"* ]]
  packages_folder "$BATS_TEST_TMPDIR/second"
  printf 'debug' >"$BATS_TEST_TMPDIR/second/kestravon-hub-dbgsym_1.0.0-1_planted.ddeb"
  run bash -c '. "$1" && compare_folders "$2" "$3" planted' _ "$tree/tools/check-reproducible.sh" \
    "$BATS_TEST_TMPDIR/first" "$BATS_TEST_TMPDIR/second"
  [ "$status" -eq 1 ]
  [[ "$output" == *"the two builds of planted made different files"* ]]
}
