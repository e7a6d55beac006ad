# shellcheck shell=bash
# Sourced by the benchmark scripts: each names the files it measured, so that its table in
# doc/benchmarks.md is stale only when one of them has changed (tools/check-figures.sh). A line a
# file, LABEL=SHA256 (the first 16 hex digits), goes to $KESTRAVON_MEASURED_LIST when bench/record.sh
# sets it, else to build-measured/<script>.txt; the label of a file in the project's tree or its
# build folders is its path from the root, which tools/check-figures.sh hashes again, and that of
# a file made elsewhere (a floor built in a temporary folder) is the script's name and a word,
# which tools/check-figures.sh looks up in build-measured/ after CI's quick run of the script.
# Needs the project's root in $root.
measured_list=${KESTRAVON_MEASURED_LIST:-$root/build-measured/$(basename "$0" .sh).txt}
mkdir -p "$(dirname "$measured_list")"
: >"$measured_list"
measured() {  # $1: a file measured; $2: its label, for a file outside the project's root
  local label=${2:-${1#"$root/"}}
  [ -f "$1" ] || { echo "measured: no file $1" >&2 && return 1; }
  case "$label" in
    /* | *" "* | *=*) echo "measured: '$label' is no label: give one" >&2 && return 1 ;;
  esac
  printf '%s=%s\n' "$label" "$(sha256sum "$1" | cut -c1-16)" >>"$measured_list"
}
