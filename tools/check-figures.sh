#!/usr/bin/env bash
# Fails when a table of figures in doc/benchmarks.md is stale: when any path its begin line names
# ("<!-- NAME: begin; depends on: PATH ... -->") has changed between the commit its stamp names
# (bench/record.sh writes "... at commit C ...") and HEAD. Names each stale table and the command
# that records it again.
#   tools/check-figures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
doc=$root/doc/benchmarks.md
status=0
tables=0
while IFS= read -r begin; do
  tables=$((tables + 1))
  name=$(sed -n 's/^<!-- \([a-z0-9-]*\): begin.*/\1/p' <<<"$begin")
  paths=$(sed -n 's/^<!-- [a-z0-9-]*: begin; depends on: \(.*\) -->$/\1/p' <<<"$begin")
  stamp=$(grep -A1 -F -- "$begin" "$doc" | sed -n 2p)
  commit=$(sed -n 's/.* at commit \([0-9a-f]\{7,40\}\) .*/\1/p' <<<"$stamp")
  again=$(grep -o "bench/record.sh $name .*" "$root/bench/update-docs.sh" || echo "bench/update-docs.sh")
  if [ -z "$paths" ]; then
    echo "check-figures: table '$name' names no paths it depends on" >&2
    status=1
  elif [ -z "$commit" ]; then
    echo "check-figures: table '$name' has no commit in its stamp: record it again: $again" >&2
    status=1
  elif ! git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null; then
    echo "check-figures: table '$name' was measured at $commit, which this history lacks" >&2
    status=1
  elif missing=$(for path in $paths; do
      [ -n "$(git -C "$root" ls-files -- "$path" | head -n 1)" ] || printf '%s ' "$path"
    done) && [ -n "$missing" ]; then
    # A misspelt or removed path matches nothing, and would keep the table current for ever.
    echo "check-figures: table '$name' depends on paths that name no tracked file: $missing" >&2
    status=1
  else
    # shellcheck disable=SC2086  # the paths are words
    changed=$(git -C "$root" diff --name-only "$commit" HEAD -- $paths)
    if [ -n "$changed" ]; then
      echo "check-figures: table '$name' (measured at $commit) is stale: since then" \
        "$(tr '\n' ' ' <<<"$changed")changed; record it again: $again" >&2
      status=1
    else
      echo "table '$name': measured at $commit; nothing it depends on has changed since"
    fi
  fi
done < <(grep '^<!-- [a-z0-9-]*: begin' "$doc")
[ "$tables" -gt 0 ] || { echo "check-figures: no tables in $doc" >&2; exit 1; }
exit $status
