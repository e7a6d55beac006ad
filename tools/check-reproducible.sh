#!/usr/bin/env bash
# Builds a target's package again from a clean clone of the last commit, under conditions that differ
# from those of the workflow that made the package already in its build folder's packages/ in
# everything but the source and SOURCE_DATE_EPOCH (left unset, so that each build takes it from the
# commit): the build path, the umask (002 here), the time zone, the locale and the time of day.
# Every file of the packages folder (the package, a .deb's debug symbols, the SBOM and SHA256SUMS)
# must come out the same byte for byte; on a difference it prints what diffoscope says about it, and
# fails. (So the package made here needs no lintian run of its own: it is the bytes
# tools/check-packages.sh has had lintian check.)
#   tools/check-reproducible.sh TARGET
# Run after the target's workflow, from a tree with nothing uncommitted. The second build makes
# only the program and the package (no tests, no benchmarks). Exits 1 when the two differ, 2 when
# the check could not be made (no package to compare, a build that failed).
# Zig keeps the runtime libraries it builds (musl, libc++, compiler_rt, ...) in a cache that both
# builds share, so a runtime that came out differently each time it is built does not show here.
# tools/check-figures.sh shows it: it holds each target's program, and a Linux one with its debug
# information, to the bytes measured from a build with runtimes of its own (where CI starts with an
# empty cache; where it does not, .ci/run names the .deb's target below). The targets in
# KESTRAVON_REPRODUCIBLE_OWN_ZIG_CACHE (none unless set: each costs a whole runtime build) are
# also built again here with a Zig cache of their own, empty, mounted (in a mount namespace of the
# build's own) where Zig's cache is: the debug-symbols packages name that folder, as any debug
# information names where its sources were.
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
could_not() { echo "check-reproducible: could not run: $*" >&2; exit 2; }
# What a packages folder holds, one name a line.
made_files() {
  (cd "$1" && find . -maxdepth 1 -type f \( -name '*.deb' -o -name '*.ddeb' -o -name '*.zip' \
    -o -name '*.tar.gz' -o -name '*.spdx.json' -o -name SHA256SUMS \) -printf '%f\n' | sort)
}

# Two packages folders: the same files, each the same bytes. Prints what differs, with what
# diffoscope says, and returns 1 then.
compare_folders() {  # FIRST SECOND LABEL
  local names again name status=0 compared=0
  names=$(made_files "$1")
  again=$(made_files "$2" 2>/dev/null || true)
  if [ "$names" != "$again" ]; then
    echo "DIFFERENT: the two builds of $3 made different files:" >&2
    diff <(printf '%s\n' "$names") <(printf '%s\n' "$again") >&2 || true
    status=1
  fi
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    compared=$((compared + 1))
    if cmp -s "$1/$name" "$2/$name"; then
      echo "same: $3/$name"
    else
      echo "DIFFERENT: $3/$name" >&2
      diffoscope --text - "$1/$name" "$2/$name" 2>&1 | head -n 200 >&2 || true
      status=1
    fi
  done <<<"$names"
  echo "$compared files of $3 compared"
  return "$status"
}

main() {
  [ $# -eq 1 ] || { echo "usage: tools/check-reproducible.sh TARGET" >&2; exit 2; }
  target=$1
  folder=$(build_folder "$target")
  read -r -a own_zig_cache <<<"${KESTRAVON_REPRODUCIBLE_OWN_ZIG_CACHE:-}"
  changes=$(git -C "$root" status --porcelain --untracked-files=no)
  [ -z "$changes" ] || could_not "commit first: the second build is made from the last commit"

  # The first build must have made a package with its SBOM and SHA256SUMS: an empty or partial folder
  # would otherwise compare nothing and pass.
  first=$root/$folder/packages
  [ -d "$first" ] || could_not "no $first: run cmake --workflow --preset $target first"
  names=$(made_files "$first")
  packages=$(grep -cvE '^$|^SHA256SUMS$|\.spdx\.json$' <<<"$names" || true)
  sboms=$(grep -c '\.spdx\.json$' <<<"$names" || true)
  if ! grep -qx SHA256SUMS <<<"$names" || [ "$packages" -lt 1 ] || [ "$sboms" -lt 1 ]; then
    could_not "$first holds no package with its SBOM and SHA256SUMS: ${names//$'\n'/ }"
  fi

  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  second="$work/elsewhere/with a longer path"
  git clone --quiet "$root" "$second"
  own_cache=no
  [[ " ${own_zig_cache[*]} " != *" $target "* ]] || own_cache=yes
  # The second build's output goes to a log, shown only when that build fails.
  if ! (
    umask 002
    export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
    unset SOURCE_DATE_EPOCH
    cd "$second"
    with_cache=()
    if [ "$own_cache" = yes ]; then
      zig_cache=${ZIG_GLOBAL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zig}
      mkdir -p "$zig_cache" "$work/zig-cache"
      as_root=()
      user=$(id -u)
      [ "$user" -eq 0 ] || as_root=(--user --map-root-user)
      # shellcheck disable=SC2016  # expanded by the sh that unshare starts
      with_cache=(unshare "${as_root[@]}" --mount --propagation private
        sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' _ "$work/zig-cache" "$zig_cache")
      echo "$target: built with a Zig cache of its own, $work/zig-cache, mounted on $zig_cache"
    fi
    "${with_cache[@]}" cmake --preset "$target" -DKESTRAVON_BUILD_TESTS=OFF -DKESTRAVON_BUILD_BENCHMARKS=OFF
    "${with_cache[@]}" cmake --build --preset "$target"
    cd "$folder" && "${with_cache[@]}" cpack
  ) >"$work/second-build.log" 2>&1; then
    cat "$work/second-build.log" >&2
    could_not "the second build of $target failed (above)"
  fi
  if [ "$own_cache" = yes ]; then
    # The runtimes were built there, not found elsewhere.
    runtimes=$(find "$work/zig-cache" -name 'libc++.a' -o -name 'c++.lib' | wc -l)
    [ "$runtimes" -gt 0 ] || could_not "$target built no runtime in its own Zig cache"
    echo "$target: built again with its runtime libraries made afresh in a Zig cache of its own"
  fi

  compare_folders "$first" "$second/$folder/packages" "$target"
}

# Sourced (by the checks' own tests), it defines its functions and runs nothing.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
