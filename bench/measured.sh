# shellcheck shell=bash
# Sourced by the benchmark scripts: each names the files it measured, so that its table in
# doc/benchmarks.md is stale only when one of them has changed (tools/check-figures.sh). A line a
# file, LABEL=SHA256 (the first 16 hex digits), goes to $KESTRAVON_MEASURED_LIST when bench/record.sh
# sets it, else to build-measured/NAME.txt, NAME being $measured_name where the script sets it and
# the script's own name otherwise. The label of a file in the project's tree or its build folders is
# its path from the root, and that of a file of the system (a shared library a program loads) its
# absolute path: tools/check-figures.sh hashes those again. That of a file made elsewhere (a program
# stripped in a temporary folder) is the script's name and a word, which tools/check-figures.sh
# looks up in build-measured/ after CI's quick run of the script.
# Needs the project's root in $root.
: "${root:?measured.sh needs the root of the project in root}"
# bench/record.sh makes its list empty before the command runs; a script's own list is made empty here.
if [ -n "${KESTRAVON_MEASURED_LIST:-}" ]; then
  measured_list=$KESTRAVON_MEASURED_LIST
else
  measured_list=$root/build-measured/${measured_name:-$(basename "$0" .sh)}.txt
  mkdir -p "$root/build-measured"
  : >"$measured_list"
fi
# measured FILE [LABEL]: FILE, and where it is a program of this machine that loads shared
# libraries, each library it loads (ldd names them all): an update of one moves the figures as a
# change of the program would.
measured() {
  local label=${2:-${1#"$root/"}} description libraries library
  [ -f "$1" ] || { echo "measured: no file $1" >&2 && return 1; }
  case "$label" in
    *" "* | *=* | "") echo "measured: '$label' is no label: give one" >&2 && return 1 ;;
    /*) [ "$label" = "$1" ] || { echo "measured: '$label' is no label: give one" >&2 && return 1; } ;;
    *) ;;
  esac
  measured_sum "$1" "$label"
  description=$(file -b "$1")
  if [[ "$description" == ELF*"dynamically linked"* ]]; then
    libraries=$(ldd "$1") || { echo "measured: ldd cannot read $1" >&2 && return 1; }
    libraries=$(sed -n 's|.* => \(/[^ ]*\) .*|\1|p; s|^[[:space:]]*\(/[^ ]*\) .*|\1|p' <<<"$libraries")
    while IFS= read -r library; do
      [ -n "$library" ] || continue
      library=$(realpath "$library")
      measured_sum "$library" "$library"
    done <<<"$libraries"
  fi
}
measured_sum() {  # FILE LABEL
  local sum
  sum=$(sha256sum "$1")
  printf '%s=%s\n' "$2" "${sum:0:16}" >>"$measured_list"
}
