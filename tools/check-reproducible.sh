#!/usr/bin/env bash
# Builds the packages again from a clean clone of the last commit, under conditions that differ
# from those of the workflows that made the packages already in build-<preset>/packages/ in
# everything but the source and SOURCE_DATE_EPOCH (left unset, so that each build takes it from the
# commit): the build path, the umask (002 here), the time zone, the locale and the time of day.
# Every package, SBOM and SHA256SUMS must come out the same byte for byte; on a difference it
# prints what diffoscope says about it, and fails. (So the packages made here need no lintian run of
# their own: they are the bytes tools/check-packages.sh has had lintian check.)
#   tools/check-reproducible.sh [PRESET ...]
# Run after the workflows of the presets, from a tree with nothing uncommitted. With none named, it
# builds every target of the table that ships a package (tools/targets.py), and fails when one is
# left out. The second build makes only the program (no tests).
# Zig keeps the runtime libraries it builds (musl, libc++, compiler_rt, ...) in a cache that both
# builds would otherwise share, so a runtime that came out differently each time it is built would
# not show. The presets in KESTRAVON_REPRODUCIBLE_OWN_ZIG_CACHE (default: the target of this
# machine's .deb, as the table of targets says; a setting, since each costs a whole runtime build) are built again with a Zig cache
# of their own, empty, mounted (in a mount namespace of the build's own) where Zig's cache is: the
# debug-symbols packages name that folder, as any debug information names where its sources were.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
presets=("$@")
[ ${#presets[@]} -gt 0 ] || mapfile -t presets < <(targets list check=reproducible)
own_zig_cache_default=$(targets one package=deb runs=natively)
read -r -a own_zig_cache <<<"${KESTRAVON_REPRODUCIBLE_OWN_ZIG_CACHE-$own_zig_cache_default}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -z "$(git -C "$root" status --porcelain --untracked-files=no)" ] ||
  { echo "check-reproducible: commit first: the second build is made from the last commit" >&2; exit 2; }

second="$work/elsewhere/with a longer path"
git clone --quiet "$root" "$second"
# The second build's output goes to a log, shown only when that build fails.
if ! (
  umask 002
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8
  unset SOURCE_DATE_EPOCH
  zig_cache=${ZIG_GLOBAL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zig}
  mkdir -p "$zig_cache"
  for preset in "${presets[@]}"; do
    cd "$second"
    with_cache=()
    if [[ " ${own_zig_cache[*]} " == *" $preset "* ]]; then
      mkdir "$work/zig-cache-$preset"
      as_root=()
      [ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user)
      with_cache=(unshare "${as_root[@]}" --mount --propagation private
        sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' _ "$work/zig-cache-$preset" "$zig_cache")
      echo "$preset: built with a Zig cache of its own, $work/zig-cache-$preset, mounted on $zig_cache"
    fi
    "${with_cache[@]}" cmake --preset "$preset" -DKESTRAVON_BUILD_TESTS=OFF || exit 1
    "${with_cache[@]}" cmake --build --preset "$preset" || exit 1
    (cd "$(build_folder "$preset")" && "${with_cache[@]}" cpack) || exit 1
  done
) >"$work/second-build.log" 2>&1; then
  cat "$work/second-build.log" >&2
  echo "check-reproducible: the second build failed" >&2
  exit 2
fi
for preset in "${own_zig_cache[@]}"; do
  [[ " ${presets[*]} " == *" $preset "* ]] || continue
  # The runtimes were built there, not found elsewhere.
  runtimes=$(find "$work/zig-cache-$preset" -name 'libc++.a' -o -name 'c++.lib' | wc -l)
  [ "$runtimes" -gt 0 ] || { echo "check-reproducible: $preset built no runtime in its own Zig cache" >&2; exit 2; }
  echo "$preset: built again with its runtime libraries made afresh in a Zig cache of its own"
done

# What a packages folder holds, one name a line.
made_files() {
  (cd "$1" && find . -maxdepth 1 -type f \( -name '*.deb' -o -name '*.ddeb' -o -name '*.zip' \
    -o -name '*.tar.gz' -o -name '*.spdx.json' -o -name SHA256SUMS \) -printf '%f\n' | sort)
}

status=0
compared=0
checked=()
for preset in "${presets[@]}"; do
  folder=$(build_folder "$preset")
  first=$root/$folder/packages
  [ -d "$first" ] || { echo "check-reproducible: no $first: run cmake --workflow --preset $preset first" >&2; exit 2; }
  # Both builds must have made the same files, and at least a package and its SHA256SUMS: an empty
  # or partial folder would otherwise compare nothing and pass.
  names=$(made_files "$first")
  again=$(made_files "$second/$folder/packages" 2>/dev/null || true)
  if ! grep -qx SHA256SUMS <<<"$names" || [ "$(grep -cvx SHA256SUMS <<<"$names")" -lt 2 ]; then
    echo "check-reproducible: $first holds no package with its SBOM and SHA256SUMS" >&2
    status=1
    continue
  fi
  if [ "$names" != "$again" ]; then
    echo "DIFFERENT: the two builds of $preset made different files:" >&2
    diff <(printf '%s\n' "$names") <(printf '%s\n' "$again") >&2 || true
    status=1
  fi
  for name in $names; do
    made=$first/$name
    compared=$((compared + 1))
    if cmp -s "$made" "$second/$folder/packages/$name"; then
      echo "same: $preset/$name"
    else
      echo "DIFFERENT: $preset/$name" >&2
      if command -v diffoscope >/dev/null; then
        diffoscope --text - "$made" "$second/$folder/packages/$name" | head -n 200 >&2 || true
      fi
      status=1
    fi
  done
  checked+=("$preset")
done
echo "$compared files compared"
[ $# -gt 0 ] || targets covered reproducible "${checked[@]}" || status=1
exit $status
