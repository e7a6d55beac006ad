#!/usr/bin/env bats
# The links check (tools/check-links.py), on planted links in a scratch copy of the tree.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

@test "the links as they stand resolve" {
  scratch_copy
  run "$tree/tools/check-links.py"
  [ "$status" -eq 0 ]
  [[ "$output" == *", 0 broken"* ]]
}

@test "a link to no file, and one to no heading, fail, each named" {
  scratch_copy
  printf '\nSee [this](doc/planted.md) and [that](doc/design.md#no-such-heading).\n' >>"$tree/README.md"
  run "$tree/tools/check-links.py"
  [ "$status" -eq 1 ]
  [[ "$output" == *"README.md: no such file in the tree: doc/planted.md"* ]]
  [[ "$output" == *"README.md: no heading for #no-such-heading"* ]]
}

@test "pages without a single link fail: the search for them broke" {
  mkdir -p "$BATS_TEST_TMPDIR/empty/tools"
  cp "$repo/tools/check-links.py" "$BATS_TEST_TMPDIR/empty/tools/"
  tree=$BATS_TEST_TMPDIR/empty
  git -C "$tree" init -q
  echo "# No links" >"$tree/README.md"
  commit_all "no links"
  run "$tree/tools/check-links.py"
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
  run "$tree/tools/check-links.py"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no such file in the tree: doc/missing-page.md"* ]]
  [[ "$output" == *"no heading for #only-a-shell-comment"* ]]
  [[ "$output" == *"no such file in the tree: doc/also-missing.md"* ]]
  [[ "$output" == *"no such file in the tree: build-planted/kestravon-hub"* ]]
}

@test "links in CommonMark's other forms fail too: spaces around the target, angle brackets, a colon in the fragment, an image" {
  scratch_copy
  printf '%s\n' '' '[a]( doc/no-such-page.md ) [b](<doc/no such notes.md>) [c](doc/platforms.md#no:such-heading)' \
    '![d](doc/missing.png) and `[e](doc/in-a-code-span.md)`' >>"$tree/CONTRIBUTING.md"
  commit_all "broken links"
  run "$tree/tools/check-links.py"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no such file in the tree: doc/no-such-page.md"* ]]
  [[ "$output" == *"no such file in the tree: doc/no%20such%20notes.md"* ]]
  [[ "$output" == *"no heading for #no:such-heading in doc/platforms.md"* ]]
  [[ "$output" == *"no such file in the tree: doc/missing.png"* ]]
  [[ "$output" != *"in-a-code-span"* ]]
}

@test "without markdown-it the check could not run" {
  scratch_copy
  mkdir -p "$BATS_TEST_TMPDIR/modules/markdown_it"
  echo 'raise ImportError("planted")' >"$BATS_TEST_TMPDIR/modules/markdown_it/__init__.py"
  PYTHONPATH=$BATS_TEST_TMPDIR/modules run "$tree/tools/check-links.py"
  [ "$status" -eq 2 ]
  [[ "$output" == *"could not run: no markdown-it"* ]]
}

@test "links in a page's HTML fail when broken, and a heading's letters outside ASCII belong to its anchor" {
  scratch_copy
  printf '%s\n' '' 'See <a href="doc/no-such-page.md">the notes</a> and <img src="doc/no-such-figure.png" alt="figure">.' \
    '' '<p align="center"><a href="doc/gone.md#nowhere">gone</a></p>' '' '## Café and crème' '' \
    '[right](#café-and-crème) [wrong](#caf-and-crme)' >>"$tree/README.md"
  commit_all "broken links"
  run "$tree/tools/check-links.py"
  [ "$status" -eq 1 ]
  [[ "$output" == *"no such file in the tree: doc/no-such-page.md"* ]]
  [[ "$output" == *"no such file in the tree: doc/no-such-figure.png"* ]]
  [[ "$output" == *"no such file in the tree: doc/gone.md#nowhere"* ]]
  [[ "$output" == *"no heading for #caf-and-crme in README.md"* ]]
  [[ "$output" != *"#café-and-crème"* ]]
}
