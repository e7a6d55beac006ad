#!/usr/bin/env bash
# Fails when a table of figures in doc/benchmarks.md is not what its script wrote, or is stale. Each
# table's begin line ("<!-- NAME: begin; table: SHA256; measured: PATH=SHA256 ... -->", written by
# bench/record.sh) gives the hash of the table's own text and of that list, which must still be
# what they are, and names each file the table measured, by its path from the root (or its absolute
# path, for a file of the system such as a shared library), which must still be the same bytes. The
# command named in the table's "Written by" line must be among those files. The tables must be
# those that bench/update-docs.sh records, each once, each measured on the builds it names for the
# table now (its "Built with" line), with at least one file of each among what it measured. Run
# after the builds that make the files as CI makes them (CI runs it last): a file that is not there
# means the check could not be made, and fails. Names each table that fails and the command that
# records it again.
#   tools/check-figures.sh [PAGE]        (doc/benchmarks.md when none is named)
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
doc=${1:-$root/doc/benchmarks.md}
[ -f "$doc" ] || { echo "check-figures: could not run: no $doc" >&2; exit 2; }
status=0
problem() { echo "check-figures: $*" >&2; status=1; }
hash16() { local sum; sum=$(sha256sum "$1"); echo "${sum:0:16}"; }

# The tables bench/update-docs.sh records, and the builds each is measured on.
tables=$("$root/bench/update-docs.sh" --list) || { echo "check-figures: could not run: bench/update-docs.sh --list failed" >&2; exit 2; }
[ -n "$tables" ] || { echo "check-figures: bench/update-docs.sh records no table" >&2; exit 1; }

# Every line that opens a table, or looks as if it might: each must be one bench/record.sh writes.
begin_lines=$(grep -n -- '^[[:space:]]*<!--.*: *begin' "$doc" || true)
[ -n "$begin_lines" ] || { echo "check-figures: no tables in $doc" >&2; exit 1; }
pattern='^<!-- ([a-z0-9-]+): begin; table: ([0-9a-f]{16}); measured: ([^ ].*) -->$'
names=()
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while IFS= read -r numbered; do
  number=${numbered%%:*} line=${numbered#*:}
  if [[ ! "$line" =~ $pattern ]]; then
    problem "line $number: a table's begin line that bench/record.sh does not write: $line"
    continue
  fi
  name=${BASH_REMATCH[1]} table_hash=${BASH_REMATCH[2]} entries=${BASH_REMATCH[3]}
  names+=("$name")
  again="bench/update-docs.sh (or its line that records '$name')"
  # The table's text: the lines between its begin and end lines.
  awk -v from="$number" -v end="<!-- $name: end -->" '
    NR > from && $0 == end { found = 1; exit }
    NR > from { print }
    END { exit !found }' "$doc" >"$work/table" || { problem "table '$name' has no end line '<!-- $name: end -->'"; continue; }
  { cat "$work/table"; echo "measured: $entries"; } >"$work/hashed"
  text_hash=$(hash16 "$work/hashed")
  if [ "$text_hash" != "$table_hash" ]; then
    problem "table '$name' is not the text bench/record.sh wrote, or does not list what it measured" \
      "(edited by hand?): record it again: $again"
    continue
  fi
  # The command that wrote it, and its program or script.
  # shellcheck disable=SC2016  # the backquotes are the page's, around the command
  command_line=$(sed -n '1s/^Written by `\([^`]*\)` at commit .*/\1/p' "$work/table")
  command=${command_line%% *}
  # Measured on the builds bench/update-docs.sh names for it now, by the command it gives, and
  # something of each build.
  # shellcheck disable=SC2016  # the backquotes are the page's, around each build's name
  named=$(sed -n 's/.*Built with \(.*\)/\1/p' "$work/table" | grep -oE '`[a-z0-9-]+`:' | tr -d '`:' | sort || true)
  listed=$(sed -n "s/^$name //p" <<<"$tables")
  wanted=$(tr , '\n' <<<"${listed%% *}" | sort)
  if [ "$named" != "$wanted" ]; then
    problem "table '$name' was measured on ${named//$'\n'/ }, not on the builds bench/update-docs.sh" \
      "names for it now (${wanted//$'\n'/ }): record it again: $again"
    continue
  fi
  if [ "$command_line" != "${listed#* }" ]; then
    problem "table '$name' was written by '$command_line', not by the command bench/update-docs.sh" \
      "gives it now ('${listed#* }'): record it again: $again"
    continue
  fi
  unmeasured=()
  for build in $named; do
    folder=$("$root/tools/targets.py" folder "$build")
    [[ " $entries" == *" $folder/"* ]] || unmeasured+=("$build")
  done
  if [ ${#unmeasured[@]} -gt 0 ]; then
    problem "table '$name' names the builds ${unmeasured[*]} but measured nothing of theirs: record it again: $again"
    continue
  fi
  changed=() missing=() malformed=() named_command=no
  for entry in $entries; do
    path=${entry%=*} hash=${entry##*=}
    if [[ ! "$hash" =~ ^[0-9a-f]{16}$ ]] || [ -z "$path" ] || [ "$path" = "$entry" ] ||
       { [[ "$path" != /* ]] && [[ "$path" != */* ]]; }; then
      malformed+=("$entry")
      continue
    fi
    [ "$path" != "$command" ] || named_command=yes
    file=$path
    [[ "$path" == /* ]] || file=$root/$path
    if [ ! -f "$file" ]; then
      missing+=("$path")
    else
      now=$(hash16 "$file")
      [ "$now" = "$hash" ] || changed+=("$path")
    fi
  done
  count=$(wc -w <<<"$entries")
  if [ ${#malformed[@]} -gt 0 ]; then
    problem "table '$name': entries that are not PATH=SHA256: ${malformed[*]}: record it again: $again"
  elif [ "$named_command" = no ]; then
    problem "table '$name': what it measured does not name the command that wrote it ('$command'): record it again: $again"
  elif [ ${#missing[@]} -gt 0 ]; then
    problem "table '$name': could not check, for want of ${missing[*]}: build them first (CI's target" \
      "jobs, then .ci/benchmarks-quick)"
  elif [ ${#changed[@]} -gt 0 ]; then
    problem "table '$name' is stale: ${changed[*]} changed since it was measured; record it again: $again"
  else
    echo "table '$name': as written, and every one of the $count files it measured is the same bytes"
  fi
done <<<"$begin_lines"

# The tables are those bench/update-docs.sh records, each once.
recorded=$(cut -d' ' -f1 <<<"$tables" | sort)
present=$(printf '%s\n' "${names[@]}" | sort)
[ "$recorded" = "$present" ] ||
  problem "the tables are not those bench/update-docs.sh records: in the page: ${present//$'\n'/ }; recorded: ${recorded//$'\n'/ }"
exit "$status"
