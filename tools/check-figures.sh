#!/usr/bin/env bash
# Fails when a table of figures in doc/benchmarks.md is stale: when a file it measured is no longer
# the same bytes. Each table's begin line ("<!-- NAME: begin; measured: LABEL=SHA256 ... -->",
# written by bench/record.sh) names what was measured: a label that is a path is the file at that
# path from the root (a script or source, or a program in a build folder), hashed again here; any
# other label is a file that a benchmark script made elsewhere, whose hash its last run left in
# build-measured/ (bench/measured.sh). Run after the workflows and .ci/benchmarks-quick, whose
# builds and quick runs make those files as CI makes them: a file that is not there fails, as the
# check could not be made. Names each stale table and the command that records it again.
#   tools/check-figures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
doc=$root/doc/benchmarks.md
status=0
tables=0
while IFS= read -r begin; do
  tables=$((tables + 1))
  name=$(sed -n 's/^<!-- \([a-z0-9-]*\): begin.*/\1/p' <<<"$begin")
  entries=$(sed -n 's/^<!-- [a-z0-9-]*: begin; measured: \(.*\) -->$/\1/p' <<<"$begin")
  again="bench/update-docs.sh (or its line that records '$name')"
  if [ -z "$entries" ]; then
    echo "check-figures: table '$name' names nothing it measured: record it again: $again" >&2
    status=1
    continue
  fi
  changed=() missing=()
  for entry in $entries; do
    label=${entry%=*} hash=${entry##*=}
    if [[ "$label" == */* ]]; then
      now=$( [ -f "$root/$label" ] && sha256sum "$root/$label" | cut -c1-16 || true)
    else
      now=$(cat "$root"/build-measured/*.txt 2>/dev/null | sed -n "s/^$label=//p" | head -n 1)
    fi
    if [ -z "$now" ]; then
      missing+=("$label")
    elif [ "$now" != "$hash" ]; then
      changed+=("$label")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "check-figures: table '$name': could not check, for want of ${missing[*]}: build them" \
      "first (the workflows, then .ci/benchmarks-quick)" >&2
    status=1
  elif [ ${#changed[@]} -gt 0 ]; then
    echo "check-figures: table '$name' is stale: ${changed[*]} changed since it was measured;" \
      "record it again: $again" >&2
    status=1
  else
    echo "table '$name': every one of the $(wc -w <<<"$entries") files it measured is the same bytes"
  fi
done < <(grep '^<!-- [a-z0-9-]*: begin' "$doc")
[ "$tables" -gt 0 ] || { echo "check-figures: no tables in $doc" >&2; exit 1; }
exit $status
