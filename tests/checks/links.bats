#!/usr/bin/env bats
# The links check (tools/check-links.sh), on planted links in a scratch copy of the tree.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

@test "the links as they stand resolve" {
  scratch_copy
  run "$tree/tools/check-links.sh"
  [ "$status" -eq 0 ]
  [[ "$output" == *", 0 broken"* ]]
}

@test "a link to no file, and one to no heading, fail, each named" {
  scratch_copy
  printf '\nSee [this](doc/planted.md) and [that](doc/design.md#no-such-heading).\n' >>"$tree/README.md"
  run "$tree/tools/check-links.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"README.md: no such file in the tree: doc/planted.md"* ]]
  [[ "$output" == *"README.md: no heading for #no-such-heading"* ]]
}

@test "pages without a single link fail: the search for them broke" {
  mkdir -p "$BATS_TEST_TMPDIR/empty/tools"
  cp "$repo/tools/check-links.sh" "$BATS_TEST_TMPDIR/empty/tools/"
  tree=$BATS_TEST_TMPDIR/empty
  git -C "$tree" init -q
  echo "# No links" >"$tree/README.md"
  commit_all "no links"
  run "$tree/tools/check-links.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no relative link found"* ]]
}

@test "a titled link, a reference, a heading that is only a shell comment, and a file the tree does not track, fail" {
  scratch_copy
  mkdir -p "$tree/build-planted"
  touch "$tree/build-planted/kestravon-hub"
  printf '%s\n' '' '[a](doc/missing-page.md "title") [b](README.md#only-a-shell-comment) [c][r] [d](build-planted/kestravon-hub)' \
    '' '[r]: doc/also-missing.md' '' '```sh' '# only a shell comment' '```' >>"$tree/README.md"
  commit_all "broken links"
  run "$tree/tools/check-links.sh"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no such file in the tree: doc/missing-page.md"* ]]
  [[ "$output" == *"no heading for #only-a-shell-comment"* ]]
  [[ "$output" == *"no such file in the tree: doc/also-missing.md"* ]]
  [[ "$output" == *"no such file in the tree: build-planted/kestravon-hub"* ]]
}
