# shellcheck shell=bash
# Sourced by the benchmark scripts: each names the files it measured, so that its table in
# doc/benchmarks.md is stale only when one of them has changed (tools/check-figures.sh hashes them
# again). Under bench/record.sh, which sets KESTRAVON_MEASURED_LIST, each goes there as a line
# PATH=SHA256 (the first 16 hex digits): its path from the project's root, or, for a file of the
# system such as a shared library, its absolute path. Run by hand, a script names them to nobody.
# A program measured after a change that the build makes the same way every time (a copy stripped
# with the build's strip) is named by the build's file.
# Needs the project's root in $root.
: "${root:?measured.sh needs the root of the project in root}"
# measured FILE: FILE, and where it is a program of this machine that loads shared libraries, each
# library it loads (ldd names them all): an update of one moves the figures as a change of the
# program would.
measured() {
  local file description libraries library
  [ -f "$1" ] || { echo "measured: no file $1" >&2 && return 1; }
  file=$(realpath "$1")
  [ -n "${KESTRAVON_MEASURED_LIST:-}" ] || return 0
  case "$file" in
    "$root"/*) measured_sum "$file" "${file#"$root/"}" ;;
    *) measured_sum "$file" "$file" ;;
  esac
  description=$(file -b "$file")
  if [[ "$description" == ELF*"dynamically linked"* ]]; then
    libraries=$(ldd "$file") || { echo "measured: ldd cannot read $file" >&2 && return 1; }
    libraries=$(sed -n 's|.* => \(/[^ ]*\) .*|\1|p; s|^[[:space:]]*\(/[^ ]*\) .*|\1|p' <<<"$libraries")
    while IFS= read -r library; do
      [ -n "$library" ] || continue
      library=$(realpath "$library")
      measured_sum "$library" "$library"
    done <<<"$libraries"
  fi
}
measured_sum() {  # FILE PATH
  local sum
  case "$2" in
    *" "* | *=*) echo "measured: a path with a space or '=' cannot be named: $2" >&2 && return 1 ;;
    *) ;;
  esac
  sum=$(sha256sum "$1")
  printf '%s=%s\n' "$2" "${sum:0:16}" >>"$KESTRAVON_MEASURED_LIST"
}
