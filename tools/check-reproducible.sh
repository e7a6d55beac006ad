#!/usr/bin/env bash
# Builds the packages twice from clean clones of the last commit, under conditions that differ in
# everything but the source and SOURCE_DATE_EPOCH (left unset, so each build takes it from the
# commit): the build path, the umask (022 and 002), the time zone, the locale and the time of
# day. Every package, SBOM and SHA256SUMS must come out the same byte for byte; on a difference it
# prints what diffoscope says about it, and fails.
#   tools/check-reproducible.sh [PRESET ...]
# The default presets cover each kind of package: the .deb, a zip from each Windows toolchain and
# a macOS tarball. Only the program is built (no tests), so a run costs four builds per preset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux-x64-musl windows-x64 windows-arm64 macos-arm64)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_all() {  # $1: the folder to clone into; the rest of the environment is the caller's
  git clone --quiet "$root" "$1"
  for preset in "${presets[@]}"; do
    (cd "$1" &&
      cmake --preset "$preset" -DKESTRAVON_BUILD_TESTS=OFF >/dev/null &&
      cmake --build --preset "$preset" >/dev/null &&
      cd "build-$preset" && cpack >/dev/null)
  done
}

(umask 022 && export TZ=UTC LC_ALL=C && unset SOURCE_DATE_EPOCH && build_all "$work/a")
sleep 2  # another second of the clock, at least
(umask 002 && export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 && unset SOURCE_DATE_EPOCH &&
  build_all "$work/elsewhere/with a longer path")

status=0
for preset in "${presets[@]}"; do
  first=$work/a/build-$preset/packages
  second="$work/elsewhere/with a longer path/build-$preset/packages"
  for made in "$first"/*.deb "$first"/*.zip "$first"/*.tar.gz "$first"/*.spdx.json "$first"/SHA256SUMS; do
    [ -e "$made" ] || continue
    name=$(basename "$made")
    if cmp -s "$made" "$second/$name"; then
      echo "same: $preset/$name"
    else
      echo "DIFFERENT: $preset/$name" >&2
      if command -v diffoscope >/dev/null; then
        diffoscope --text - "$made" "$second/$name" | head -n 200 >&2 || true
      fi
      status=1
    fi
  done
done
exit $status
