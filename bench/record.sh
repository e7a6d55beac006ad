#!/usr/bin/env bash
# Runs one benchmark and writes what it prints into doc/benchmarks.md, in place of what stands
# between the line that begins "<!-- NAME: begin" and the line "<!-- NAME: end -->", under a line
# that says which command wrote it, at which commit, with which toolchains (those of the presets
# named) and on what machine. Nothing else in the file changes. The begin line also names what was
# measured, with the SHA-256 of each: the command's own files (its script, or its program) and the
# programs the script names (bench/measured.sh). tools/check-figures.sh calls the table stale when
# one of them is no longer the same bytes.
#   bench/record.sh NAME PRESET[,PRESET...] COMMAND [ARGUMENTS...]
# The command runs from the repository's root, which must have nothing uncommitted: a figure is
# stamped with the commit it was measured at.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
doc=$root/doc/benchmarks.md
[ $# -ge 3 ] || { echo "usage: record.sh NAME PRESET[,PRESET...] COMMAND [ARGUMENTS...]" >&2; exit 2; }
name=$1
IFS=, read -r -a presets <<<"$2"
shift 2
end="<!-- $name: end -->"
grep -q "^<!-- $name: begin" "$doc" && grep -qxF "$end" "$doc" ||
  { echo "record.sh: $doc has no markers for '$name'" >&2; exit 2; }
[ -z "$(git -C "$root" status --porcelain --untracked-files=no -- . ':!doc/benchmarks.md')" ] ||
  { echo "record.sh: commit first: a figure is stamped with the commit it was measured at" >&2; exit 2; }
commit=$(git -C "$root" rev-parse --short=12 HEAD)
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"

# The compiler of each preset named, as its build folder's configure step found it, and its C
# library.
toolchain() {
  local folder found compiler arguments
  folder=$root/$(build_folder "$1")
  found=$(cat "$folder"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null) ||
    { echo "record.sh: no build of preset $1: build it first" >&2; exit 2; }
  compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' <<<"$found")
  arguments=$(sed -n 's/^set(CMAKE_CXX_COMPILER_ARG1 "\(.*\)")$/\1/p' <<<"$found")
  case "$compiler" in
    */zig) echo "Zig $("$compiler" version) (\`$arguments\`: clang $(sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\(.*\)")$/\1/p' <<<"$found"))" ;;
    *mingw*) echo "$("$compiler" --version | head -n 1), MinGW-w64" ;;
    *) echo "$("$compiler" --version | head -n 1), $(ldd --version | head -n 1)" ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTRAVON_MEASURED_LIST=$work/measured
: >"$KESTRAVON_MEASURED_LIST"
# A Windows program under Wine ends its lines with CR LF; the page's lines end with LF alone.
(cd "$root" && "$@") | tr -d '\r' >"$work/table"
# The command's own files: the script or program that measured, and its arguments that are files.
for argument in "$@"; do
  file=$root/${argument#"$root/"}
  if [ -f "$file" ]; then
    printf '%s=%s\n' "${file#"$root/"}" "$(sha256sum "$file" | cut -c1-16)" >>"$KESTRAVON_MEASURED_LIST"
  fi
done
measured=$(sort -u "$KESTRAVON_MEASURED_LIST" | paste -sd' ')
[ -n "$measured" ] || { echo "record.sh: '$*' measured no file" >&2; exit 2; }
[ "$(sort -u "$KESTRAVON_MEASURED_LIST" | cut -d= -f1 | uniq -d)" = "" ] ||
  { echo "record.sh: one label with two hashes: $(sort -u "$KESTRAVON_MEASURED_LIST" | tr '\n' ' ')" >&2; exit 2; }
# Read after the command, which may have built the presets' folders.
toolchains=()
for preset in "${presets[@]}"; do
  toolchains+=("\`$preset\`: $(toolchain "$preset")")
done

cpu=$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)
{
  echo "Written by \`$*\` at commit $commit on $(date -u +%Y-%m-%d), on $(nproc) cores of"
  echo "${cpu:-$(uname -m)}, $(uname -sr). Built with $(printf '%s; ' "${toolchains[@]}" | sed 's/; $//')."
  echo
  cat "$work/table"
} >"$work/block"
awk -v begin="<!-- $name: begin" -v stamp="<!-- $name: begin; measured: $measured -->" -v end="$end" -v block="$work/block" '
  index($0, begin) == 1 { print stamp; while ((getline line < block) > 0) print line; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping { print }
' "$doc" >"$work/doc"
cat "$work/doc" >"$doc"
echo "record.sh: wrote '$name' into doc/benchmarks.md"
