#!/usr/bin/env bash
# Runs one benchmark and writes what it prints into doc/benchmarks.md, in place of what stands
# between the line that begins "<!-- NAME: begin" and the line "<!-- NAME: end -->", under a line
# that says which command wrote it, at which commit, with which toolchains (those of the builds
# named) and on what machine. Nothing else in the file changes. The begin line also gives the
# SHA-256 of what it wrote (and of the list that follows), and names what was measured, with the
# SHA-256 of each: the command's own files (its script, or its program) and the files the script
# names (bench/measured.sh).
# tools/check-figures.sh calls the table stale when one of them is no longer the same bytes, and
# fails it when its text is not what was written.
#   bench/record.sh NAME BUILD[,BUILD...] COMMAND [ARGUMENTS...]
# NAME is lower-case letters, digits and hyphens (tools/check-figures.sh reads no other). The
# command runs from the repository's root, which must have nothing uncommitted: a figure is stamped
# with the commit it was measured at. A command that fails, or prints nothing, changes nothing.
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
doc=$root/doc/benchmarks.md
refuse() { echo "record.sh: $*" >&2; exit 2; }
[ $# -ge 3 ] || refuse "usage: record.sh NAME BUILD[,BUILD...] COMMAND [ARGUMENTS...]"
name=$1
[[ "$name" =~ ^[a-z0-9-]+$ ]] || refuse "'$name' is no table name: lower-case letters, digits and hyphens"
IFS=, read -r -a builds <<<"$2"
shift 2
end="<!-- $name: end -->"
begins=$(grep -c "^<!-- $name: begin" "$doc" || true)
ends=$(grep -cxF "$end" "$doc" || true)
if [ "$begins" != 1 ] || [ "$ends" != 1 ]; then refuse "$doc has no one pair of markers for '$name'"; fi
changes=$(git -C "$root" status --porcelain --untracked-files=no -- . ':!doc/benchmarks.md')
[ -z "$changes" ] || refuse "commit first: a figure is stamped with the commit it was measured at"
commit=$(git -C "$root" rev-parse --short=12 HEAD)
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"

# The compiler of each build named, as its build folder's configure step found it, and its C
# library.
toolchain() {
  local folder found compiler arguments version first
  folder=$(build_folder "$1")
  found=$(cat "$root/$folder"/CMakeFiles/*/CMakeCXXCompiler.cmake 2>/dev/null) ||
    refuse "no build of $1: build it first"
  compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' <<<"$found")
  arguments=$(sed -n 's/^set(CMAKE_CXX_COMPILER_ARG1 "\(.*\)")$/\1/p' <<<"$found")
  case "$compiler" in
    */zig)
      version=$("$compiler" version)
      first=$(sed -n 's/^set(CMAKE_CXX_COMPILER_VERSION "\(.*\)")$/\1/p' <<<"$found")
      echo "Zig $version (\`$arguments\`: clang $first)" ;;
    *mingw*)
      version=$("$compiler" --version)
      echo "${version%%$'\n'*}, MinGW-w64" ;;
    *)
      version=$("$compiler" --version)
      first=$(ldd --version)
      echo "${version%%$'\n'*}, ${first%%$'\n'*}" ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KESTRAVON_MEASURED_LIST=$work/measured
: >"$KESTRAVON_MEASURED_LIST"
# A Windows program under Wine ends its lines with CR LF; the page's lines end with LF alone.
(cd "$root" && "$@") >"$work/output" || refuse "'$*' failed: nothing recorded"
tr -d '\r' <"$work/output" >"$work/table"
[ -s "$work/table" ] || refuse "'$*' printed nothing: nothing recorded"
# The command's own files: the script or program that measured, and its arguments that are files
# (with the shared libraries a program among them loads).
# shellcheck source=bench/measured.sh
. "$root/bench/measured.sh"
for argument in "$@"; do
  file=$root/${argument#"$root/"}
  [ ! -f "$file" ] || measured "$file"
done
sort -u "$KESTRAVON_MEASURED_LIST" >"$work/measured-sorted"
measured=$(paste -sd' ' "$work/measured-sorted")
[ -n "$measured" ] || refuse "'$*' measured no file"
twice=$(cut -d= -f1 "$work/measured-sorted" | uniq -d)
[ -z "$twice" ] || refuse "a label with two hashes: $twice"
# Read after the command, which may have built the builds' folders.
toolchains=()
for build in "${builds[@]}"; do
  made_with=$(toolchain "$build")
  toolchains+=("\`$build\`: $made_with")
done
toolchain_list=$(printf '%s; ' "${toolchains[@]}")

cpu=$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo)
cpu=${cpu%%$'\n'*}
machine=$(uname -m)
system=$(uname -sr)
cores=$(nproc)
today=$(date -u +%Y-%m-%d)
{
  echo "Written by \`$*\` at commit $commit on $today, on $cores cores of"
  echo "${cpu:-$machine}, $system. Built with ${toolchain_list%; }."
  echo
  cat "$work/table"
} >"$work/block"
# The block's own hash, of its lines as the page will hold them and of the list of what it measured:
# tools/check-figures.sh finds a figure edited by hand, and a file taken out of the list.
awk '{ print }' "$work/block" >"$work/block.lines"
mv "$work/block.lines" "$work/block"
{ cat "$work/block"; echo "measured: $measured"; } >"$work/hashed"
table_sum=$(sha256sum "$work/hashed")
awk -v begin="<!-- $name: begin" -v stamp="<!-- $name: begin; table: ${table_sum:0:16}; measured: $measured -->" -v end="$end" -v block="$work/block" '
  index($0, begin) == 1 { print stamp; while ((getline line < block) > 0) print line; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping { print }
' "$doc" >"$work/doc"
cat "$work/doc" >"$doc"
echo "record.sh: wrote '$name' into doc/benchmarks.md"
