#!/usr/bin/env bash
# Fails when a table of figures in doc/benchmarks.md is stale: when a file it measured is no longer
# the same bytes. Each table's begin line ("<!-- NAME: begin; measured: LABEL=SHA256 ... -->",
# written by bench/record.sh) names what was measured: a label that is a path is the file at that
# path (from the root, or absolute for a file of the system such as a shared library), hashed again
# here; any other label is a file that a benchmark script made elsewhere, whose hash its last run
# left in build-measured/ (bench/measured.sh). Run after the builds and the benchmarks' quick runs
# that make those files as CI makes them (CI runs it last): a file that is not there means the
# check could not be made, and fails. Names each stale table and the command that records it
# again. Every begin line counts, whatever its name: one that record.sh would not write, or without
# its end, fails.
#   tools/check-figures.sh [PAGE]        (doc/benchmarks.md when none is named)
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
doc=${1:-$root/doc/benchmarks.md}
[ -f "$doc" ] || { echo "check-figures: could not run: no $doc" >&2; exit 2; }
status=0
tables=0
problem() { echo "check-figures: $*" >&2; status=1; }
begin_lines=$(grep -n '^<!--.*: begin' "$doc" || true)
recorded=$(cat "$root"/build-measured/*.txt 2>/dev/null || true)
while IFS= read -r numbered; do
  [ -n "$numbered" ] || continue
  tables=$((tables + 1))
  line=${numbered#*:}
  name=$(sed -n 's/^<!-- \([^:]*\): begin.*/\1/p' <<<"$line")
  again="bench/update-docs.sh (or its line that records '$name')"
  if [[ ! "$name" =~ ^[a-z0-9-]+$ ]]; then
    problem "line ${numbered%%:*}: a table named '$name', which bench/record.sh does not write: $line"
    continue
  fi
  if ! grep -qxF "<!-- $name: end -->" "$doc"; then
    problem "table '$name' has no end line '<!-- $name: end -->'"
    continue
  fi
  entries=$(sed -n 's/^<!-- [a-z0-9-]*: begin; measured: \(.*\) -->$/\1/p' <<<"$line")
  if [ -z "$entries" ]; then
    problem "table '$name' names nothing it measured: record it again: $again"
    continue
  fi
  changed=() missing=() malformed=()
  for entry in $entries; do
    label=${entry%=*} hash=${entry##*=}
    if [[ ! "$hash" =~ ^[0-9a-f]{16}$ ]] || [ -z "$label" ] || [ "$label" = "$entry" ]; then
      malformed+=("$entry")
      continue
    fi
    now=
    if [[ "$label" == /* ]]; then
      [ ! -f "$label" ] || now=$(sha256sum "$label")
    elif [[ "$label" == */* ]]; then
      [ ! -f "$root/$label" ] || now=$(sha256sum "$root/$label")
    else
      now=$(awk -F= -v label="$label" '$1 == label { print $2; exit }' <<<"$recorded")
    fi
    now=${now:0:16}
    if [ -z "$now" ]; then
      missing+=("$label")
    elif [ "$now" != "$hash" ]; then
      changed+=("$label")
    fi
  done
  count=$(wc -w <<<"$entries")
  if [ ${#malformed[@]} -gt 0 ]; then
    problem "table '$name': entries that are not LABEL=SHA256: ${malformed[*]}: record it again: $again"
  elif [ ${#missing[@]} -gt 0 ]; then
    problem "table '$name': could not check, for want of ${missing[*]}: build them first (CI's target" \
      "jobs, then .ci/benchmarks-quick)"
  elif [ ${#changed[@]} -gt 0 ]; then
    problem "table '$name' is stale: ${changed[*]} changed since it was measured; record it again: $again"
  else
    echo "table '$name': every one of the $count files it measured is the same bytes"
  fi
done <<<"$begin_lines"
[ "$tables" -gt 0 ] || { echo "check-figures: no tables in $doc" >&2; exit 1; }
exit "$status"
