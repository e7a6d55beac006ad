#!/usr/bin/env bash
# Checks a target's package, which its workflow left, as a user would meet it:
#   - a .deb for this machine (its target's tests run natively) installs, runs from PATH with the
#     exact report, has its manual page found by man, and removes without leaving a file behind;
#     installed beside it, its debug-symbols package lets gdb find the line of the program's main
#     function;
#   - a .deb is lintian-clean, says its architecture and holds a static-pie program built for its
#     processor (as `file` names it, from the processor's row in the table);
#   - a .deb's program, as the package holds it, prints the exact report and gives 74 on a full
#     device, natively or under qemu with the baseline CPU the build's tests use;
#   - a .deb has beside it a lintian-clean debug-symbols package, under the build ID of the
#     program the .deb holds, whose debug information gives the file and line of its functions;
#   - the package's notices or copyright file is the one the build made and checked, and names
#     every library the target's row in the table (tools/targets.py) says is linked in;
#   - a Windows zip holds the .exe, README.md, LICENSE and the notices;
#   - a macOS tarball holds the program, README.md, LICENSE, the notices and the manual page, and
#     the program in it still passes its inspection (its signature survived packaging).
# Beside every package: SHA256SUMS that holds, and an SBOM the SPDX validator passes, which names
# the program with the checksum of the one the package holds and each library linked in.
# Run after the target's workflow; a target whose row names no package fails.
#   tools/check-packages.sh TARGET
# Needs root for dpkg -i / -r.
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
expected=$root/tests/expected_report.txt

say() { printf '%s\n' "$*"; }
fail() { printf 'check-packages: %s\n' "$*" >&2; exit 1; }

# Beside a package: SHA256SUMS that holds, and an SPDX 2.3 SBOM that names the program, with the
# checksum of the one the package holds, and each library linked into it, with a package URL.
check_sums_and_sbom() {  # $1: a package
  local package=$1 program_sha256
  (cd "$(dirname "$package")" && sha256sum --check --quiet SHA256SUMS) ||
    fail "$(dirname "$package")/SHA256SUMS does not hold"
  grep -q "  $(basename "$package")\$" "$(dirname "$package")/SHA256SUMS" ||
    fail "$(dirname "$package")/SHA256SUMS leaves out $package"
  # The SPDX reference validator (tools/setup-debian.sh package), then what it cannot know: that the
  # SBOM names the program and the libraries linked into it.
  python3 -m spdx_tools.spdx.clitools.pyspdxtools -i "$package.spdx.json" ||
    fail "$package.spdx.json does not pass the SPDX validator"
  program_in_package "$package" >"$work/sbom-program"
  program_sha256=$(sha256sum <"$work/sbom-program" | cut -d' ' -f1)
  tools/check-sbom.py "$package.spdx.json" "$program_sha256" "${linked[@]}" ||
    fail "$package.spdx.json is not the SBOM expected"
}

# The debug-symbols package beside a .deb: lintian-clean, summed, for the same version, and holding
# the debug information of the program the .deb holds (by its build ID), in which the address of
# main is the line of src/main.cpp that defines it.
# The ID is the SHA-1 of the program as shipped with the ID's bytes zeroed (cmake/set_build_id.py).
build_id_holds() {  # PROGRAM ID
  python3 - "$1" "$2" <<'PYTHON'
import hashlib, sys
program, build_id = open(sys.argv[1], "rb").read(), bytes.fromhex(sys.argv[2])
if len(build_id) != 20 or program.count(build_id) != 1:
    sys.exit(f"the build ID is {program.count(build_id)} times in the program, not once")
if hashlib.sha1(program.replace(build_id, bytes(len(build_id)))).digest() != build_id:
    sys.exit("the build ID is not the SHA-1 of the program with the ID zeroed")
PYTHON
}
debug_package() {  # $1: a .deb
  local architecture
  architecture=$(dpkg-deb -f "$1" Architecture)
  printf '%s/kestravon-hub-dbgsym_%s-%s_%s.ddeb' "$(dirname "$1")" "$version" "$revision" "$architecture"
}
check_debug_symbols() {  # $1: a .deb; $2: its program, unpacked
  local deb=$1 program=$2 ddeb id notes address symbols place field
  ddeb=$(debug_package "$deb")
  [ -f "$ddeb" ] || fail "no $ddeb beside $deb"
  lintian --fail-on error,warning "$ddeb"
  grep -q "  $(basename "$ddeb")\$" "$(dirname "$deb")/SHA256SUMS" || fail "SHA256SUMS leaves out $ddeb"
  notes=$(llvm-readelf --notes "$program")
  id=$(sed -n 's/^ *Build ID: //p' <<<"$notes")
  [ -n "$id" ] || fail "$program has no build ID"
  build_id_holds "$program" "$id" || fail "$program: its build ID is not the SHA-1 of the program"
  field=$(dpkg-deb -f "$ddeb" Build-Ids)
  [ "$field" = "$id" ] || fail "$ddeb is not for the build ID $id"
  field=$(dpkg-deb -f "$ddeb" Depends)
  [ "$field" = "kestravon-hub (= $version-$revision)" ] ||
    fail "$ddeb does not depend on kestravon-hub $version-$revision"
  dpkg-deb --fsys-tarfile "$ddeb" >"$work/ddeb.tar"
  tar -xOf "$work/ddeb.tar" "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" >"$work/debug" ||
    fail "$ddeb has no debug information under the build ID $id"
  symbols=$(llvm-nm --defined-only "$work/debug")
  address=$(sed -n 's/^\([0-9a-f]*\) T main$/\1/p' <<<"$symbols")
  [ -n "$address" ] || fail "$ddeb: no main among the symbols of its debug information"
  # Relative to the build's folder, written "." (llvm-symbolizer joins it on: "././src/...").
  place=$(llvm-symbolizer --obj="$work/debug" "0x$address")
  place=$(sed -n '2s|^\(\./\)*|./|p' <<<"$place")
  [ "$place" = "./src/main.cpp:$main_line:0" ] ||
    fail "$ddeb: main (0x$address) is at '$place', not ./src/main.cpp:$main_line"
  say "$ddeb: the debug information of build ID $id; main at ./src/main.cpp:$main_line"
}

# The program as a package holds it: runs with the exact report, and gives 74 with one line on
# standard error when standard output is a full device. It starts as the build folder's tests
# start programs of its processor: through the emulator, with the baseline CPU they set.
run_shipped() {  # $1: the unpacked program; $2: how its tests run it
  local program=$1 runs=$2 kind value status settings lines errors emulator=() environment=()
  (cd "$folder" && ctest --show-only=json-v1) >"$work/tests.json"
  settings=$(python3 -c '
import json, sys
test = next((t for t in json.load(open(sys.argv[1]))["tests"] if t["name"] == "kestravon-hub.report_to_file"), None)
if test is None:
    sys.exit("no test kestravon-hub.report_to_file")
for argument in test["command"]:
    if argument.startswith("-DEMULATOR=") and argument != "-DEMULATOR=":
        print("emulator", argument.removeprefix("-DEMULATOR="))
for each in test.get("properties", []):
    if each["name"] == "ENVIRONMENT":
        print("\n".join("environment " + value for value in each["value"]))' "$work/tests.json") ||
    fail "$folder: its tests say nothing of how they start the program (above)"
  while read -r kind value; do
    case "$kind" in
      emulator) emulator+=("$value") ;;
      environment) environment+=("$value") ;;
      "") ;;
      *) fail "$folder: a setting of its tests that is neither emulator nor environment: $kind" ;;
    esac
  done <<<"$settings"
  # A program for another processor starts under the emulator with the port's baseline CPU, as its
  # tests did: without them this machine's binfmt would hand it to qemu's default CPU, which has
  # every feature, and the baseline would go unchecked.
  if [ "$runs" = qemu ]; then
    if [ ${#emulator[@]} -eq 0 ] || [[ " ${environment[*]} " != *" QEMU_CPU="* ]]; then
      fail "$program: no emulator and baseline CPU found in $folder's tests to start it with"
    fi
  fi
  status=0
  env "${environment[@]}" "${emulator[@]}" "$program" >"$work/shipped-report" || status=$?
  [ "$status" -eq 0 ] || fail "$program ended with status $status"
  cmp -s "$work/shipped-report" "$expected" || fail "$program: its report differs from $expected"
  status=0
  env "${environment[@]}" "${emulator[@]}" "$program" >/dev/full 2>"$work/shipped-error" || status=$?
  lines=$(wc -l <"$work/shipped-error")
  errors=$(cat "$work/shipped-error")
  if [ "$status" != 74 ] || [ "$lines" != 1 ]; then
    fail "$program on a full device: status $status, standard error: $errors"
  fi
  say "the packaged program prints the exact report and gives 74 on a full device${emulator[*]:+" (under ${emulator[*]##*/} ${environment[*]})"}"
}

# A .deb: its architecture, lintian, sums and SBOM, the copyright file, the static-pie program for
# its processor, which prints the report, and the debug-symbols package.
check_deb() {  # $1: its .deb
  local deb=$1 arch found description pattern library runs
  arch=$(targets get "$target" processor)
  found=$(dpkg-deb -f "$deb" Architecture)
  [ "$found" = "$arch" ] || fail "$deb: Architecture is $found, not $arch"
  lintian --fail-on error,warning --display-info "$deb"
  check_sums_and_sbom "$deb"
  dpkg-deb -x "$deb" "$work/unpacked"
  for library in "${linked[@]}"; do
    grep -qF "Files: $library/*" "$work/unpacked/usr/share/doc/kestravon-hub/copyright" ||
      fail "$deb: the copyright file does not name $library"
  done
  # The build's test notices.every_licence_whole checks that this file holds every licence text whole.
  cmp -s "$work/unpacked/usr/share/doc/kestravon-hub/copyright" "$folder/doc/copyright" ||
    fail "$deb: the copyright file is not $folder/doc/copyright"
  description=$(file -b "$work/unpacked/usr/bin/kestravon-hub")
  pattern=$(targets get "$target" processor.file)
  [ -n "$pattern" ] || fail "$target: its processor's row says nothing of what file calls its programs"
  case "$description" in
    *"$pattern"*"static-pie linked"*) say "Architecture: $arch; program: $description" ;;
    *) fail "$deb: the program is not a static-pie $pattern executable: $description" ;;
  esac
  runs=$(targets get "$target" runs)
  run_shipped "$work/unpacked/usr/bin/kestravon-hub" "$runs"
  check_debug_symbols "$deb" "$work/unpacked/usr/bin/kestravon-hub"
  [ "$runs" != natively ] || check_installed "$deb"
}

# The .deb for this machine, installed with its debug symbols, run from PATH, its manual page
# found by man and its main function by gdb, then removed without leaving a file behind.
check_installed() {  # $1: a .deb
  local deb=$1 left=() path package found ddeb status
  say "== install with its debug symbols, run from PATH, manual page, debugger, remove"
  ddeb=$(debug_package "$deb")
  dpkg -i "$deb" "$ddeb"
  # Whatever check fails from here on, the packages do not stay installed on this machine.
  trap 'dpkg -r kestravon-hub-dbgsym kestravon-hub >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  dpkg -L kestravon-hub kestravon-hub-dbgsym >"$work/files"
  found=$(command -v kestravon-hub || true)
  [ "$found" = /usr/bin/kestravon-hub ] || fail "kestravon-hub is not /usr/bin/kestravon-hub on PATH, but '$found'"
  (cd / && kestravon-hub) >"$work/report"
  cmp "$work/report" "$expected" || fail "the installed program's report differs from $expected"
  say "report matches $expected byte for byte"
  man -w kestravon-hub
  man --warnings kestravon-hub 2>"$work/man-warnings" >/dev/null
  [ ! -s "$work/man-warnings" ] || fail "man page warnings: $(<"$work/man-warnings")"
  # gdb finds the debug information by the installed program's build ID, under /usr/lib/debug.
  gdb -nx -batch -ex 'info line main' /usr/bin/kestravon-hub >"$work/gdb" 2>&1 || true
  grep -q "^Line $main_line of \"./src/main.cpp\"" "$work/gdb" ||
    fail "gdb does not find main's line in the installed debug symbols: $(<"$work/gdb")"
  say "gdb: $(grep -m1 '^Line' "$work/gdb" || true)"
  dpkg -r kestravon-hub-dbgsym kestravon-hub
  trap 'rm -rf "$work"' EXIT
  while IFS= read -r path; do
    if [ -e "$path" ] && [ ! -d "$path" ]; then left+=("$path"); fi
  done <"$work/files"
  [ ${#left[@]} -eq 0 ] || fail "left behind after dpkg -r: ${left[*]}"
  for package in kestravon-hub kestravon-hub-dbgsym; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" != *" installed" ]] || fail "$package is still installed"
  done
  say "installed, ran, removed: no file left"
}

# A zip: the .exe, README.md, LICENSE and the notices, which name each library linked in.
check_zip() {  # $1: its zip
  local zip=$1 member library
  unzip -l "$zip" >"$work/zip-list"
  cat "$work/zip-list"
  for member in kestravon-hub.exe README.md LICENSE THIRD-PARTY-NOTICES.txt; do
    grep -q "/$member\$" "$work/zip-list" || fail "$zip has no $member"
  done
  check_sums_and_sbom "$zip"
  unzip -p "$zip" "*/THIRD-PARTY-NOTICES.txt" >"$work/notices"
  # The build's test notices.every_licence_whole checks that these hold every licence text whole.
  cmp -s "$work/notices" "$folder/THIRD-PARTY-NOTICES.txt" ||
    fail "$zip: the notices are not $folder/THIRD-PARTY-NOTICES.txt"
  for library in "${linked[@]}"; do
    grep -qF "  $library " "$work/notices" || fail "$zip: the notices do not name $library"
  done
}

# A tarball: the program, README.md, LICENSE, the notices and the manual page; the program in it
# still passes its inspection (its signature survived packaging).
check_tarball() {  # $1: its tarball
  local tarball=$1 member top system triple
  tar -tvzf "$tarball" >"$work/tar-list"
  cat "$work/tar-list"
  for member in kestravon-hub README.md LICENSE THIRD-PARTY-NOTICES.txt kestravon-hub.1; do
    grep -q "/$member\$" "$work/tar-list" || fail "$tarball has no $member"
  done
  check_sums_and_sbom "$tarball"
  mkdir "$work/unpacked" && tar -xzf "$tarball" -C "$work/unpacked"
  top=$work/unpacked/$(basename "$tarball" .tar.gz)
  cmp -s "$top/THIRD-PARTY-NOTICES.txt" "$folder/THIRD-PARTY-NOTICES.txt" ||
    fail "$tarball: the notices are not $folder/THIRD-PARTY-NOTICES.txt"
  system=$(targets get "$target" system)
  triple=$(targets get "$target" processor.triple)
  tests/examine_program.py --system "$system" --processor "${triple%%-*}" "$top/kestravon-hub"
}

main() {
  [ $# -eq 1 ] || { echo "usage: tools/check-packages.sh TARGET" >&2; exit 2; }
  target=$1
  cd "$root"
  version=$(package_version)
  revision=$(debian_revision)
  main_line=$(grep -n '^int main(' src/main.cpp | cut -d: -f1)
  [ -n "$main_line" ] || fail "src/main.cpp has no line that begins 'int main('"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  folder=$(build_folder "$target")
  kind=$(targets get "$target" package)
  [ -n "$kind" ] || fail "$target: its row in the table names no package"
  libraries=$(targets get "$target" linked)
  read -r -a linked <<<"$libraries"
  [ ${#linked[@]} -gt 0 ] || fail "$target: its row names no library linked into its program"
  package=$(package_of "$target")
  [ -f "$package" ] || fail "no $package: run cmake --workflow --preset $target first"
  say "== $package"
  case "$kind" in
    deb) check_deb "$package" ;;
    zip) check_zip "$package" ;;
    tarball) check_tarball "$package" ;;
    *) fail "$target: no check for a package of the kind '$kind'" ;;
  esac
  say "$target: its package checked"
}

# Sourced (by the checks' own tests), it defines its functions and runs nothing.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
