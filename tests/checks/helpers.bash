# Loaded by each file of the checks' own tests: what they share. Each test plants a fault in a small
# fixture or in a scratch copy of the tree, runs one check on it, and asserts the verdict the check
# must give; a case the check must pass shows that the fixture is sound, so that a failure is the
# fault's.
# shellcheck shell=bats

# No test runs longer than this, in seconds (bats stops it and fails it).
export BATS_TEST_TIMEOUT=${BATS_TEST_TIMEOUT:-120}

repo=$(cd "$BATS_TEST_DIRNAME/../.." && pwd)
tree=

# A copy of the tree as it stands (tracked files, with their changes), in $tree: a clone of the
# project's repository sharing its history, with one commit more that holds the tree. Its checks
# run on it as they would on the project.
scratch_copy() {
  local files
  tree=${1:-$BATS_TEST_TMPDIR/tree}
  git clone -q --shared --no-checkout "$repo" "$tree"
  files=$BATS_TEST_TMPDIR/tracked-files
  git -C "$repo" ls-files -z >"$files"
  (cd "$repo" && xargs -0 cp --parents -t "$tree" <"$files")
  commit_all "planted"
}

# Commits whatever the scratch copy holds now.
commit_all() {
  git -C "$tree" add -A
  git -C "$tree" -c user.name=checks -c user.email=checks@kestravon-hub.invalid commit -q --allow-empty -m "$1"
}

# Replaces the one line of a file that matches a fixed string with another text.
replace_line() {  # FILE OLD NEW
  python3 - "$@" <<'PYTHON'
import sys
path, old, new = sys.argv[1:]
lines = open(path).read().split("\n")
found = [i for i, line in enumerate(lines) if old in line]
if len(found) != 1:
    sys.exit(f"replace_line: {len(found)} lines of {path} hold {old!r}, not one")
lines[found[0]] = new
open(path, "w").write("\n".join(lines))
PYTHON
}

# A C program for a fixture, compiled with this machine's gcc: compile_c OUTPUT SOURCE [GCC OPTION...]
compile_c() {
  local output=$1 source=$2
  shift 2
  printf '%s\n' "$source" >"$output.c"
  gcc -O2 -o "$output" "$output.c" "$@"
}

# The report's bytes as the body of a C string literal, for fixture programs that print it.
report_c_string() {
  python3 -c 'import sys; print("".join(f"\\x{byte:02x}" for byte in open(sys.argv[1], "rb").read()))' \
    "$repo/tests/expected_report.txt"
}
