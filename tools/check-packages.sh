#!/usr/bin/env bash
# Checks the packages that the package workflows leave, as a user would meet them:
#   - the package for this machine (its target's tests run natively) installs, runs from PATH with
#     the exact report, has its manual page found by man, and removes without leaving a file behind;
#     installed beside it, its debug-symbols package lets gdb find the line of the program's main
#     function;
#   - each .deb is lintian-clean, says its architecture and holds a static-pie program built for it;
#   - each .deb's program, as the package holds it, prints the exact report and gives 74 on a full
#     device, natively or under qemu with the baseline CPU the build's tests use;
#   - each .deb has beside it a lintian-clean debug-symbols package, under the build ID of the
#     program the .deb holds, whose debug information gives the file and line of its functions;
#   - each package's notices or copyright file is the one the build made and checked, and names
#     every library its target's row in the table (tools/targets.py) says is linked in;
#   - each Windows zip holds the .exe, README.md, LICENSE and the notices;
#   - each macOS tarball holds the program, README.md, LICENSE, the notices and the manual page,
#     and the program in it still passes its inspection (its signature survived packaging).
# Goes over every target of the table that ships a package, after its workflow; a target left
# unchecked fails.
#   tools/check-packages.sh
# Needs root for dpkg -i / -r.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
version=$(package_version)
revision=$(debian_revision)
expected=tests/expected_report.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

say() { printf '%s\n' "$*"; }
fail() { printf 'check-packages: %s\n' "$*" >&2; exit 1; }

# The SHA-256 of the program a package holds, read with the tools a user would unpack it with.
packaged_program_sha256() { program_in_package "$1" | sha256sum | cut -d' ' -f1; }

# Beside the packages of a workflow: SHA256SUMS that holds, and an SPDX 2.3 SBOM for each package
# that names the program, with the checksum of the one the package holds, and each library the
# notices name, with a package URL.
check_sums_and_sbom() {  # $1: a package; $2...: the libraries linked into its program
  local package=$1 folder
  shift
  folder=$(dirname "$package")
  (cd "$folder" && sha256sum --check --quiet SHA256SUMS) || fail "$folder/SHA256SUMS does not hold"
  grep -q "  $(basename "$package")\$" "$folder/SHA256SUMS" || fail "$folder/SHA256SUMS leaves out $package"
  # The SPDX reference validator (tools/setup-debian.sh package), then what it cannot know: that the
  # SBOM names the program and the libraries linked into it.
  python3 -m spdx_tools.spdx.clitools.pyspdxtools -i "$package.spdx.json" ||
    fail "$package.spdx.json does not pass the SPDX validator"
  python3 - "$package.spdx.json" "$(packaged_program_sha256 "$package")" kestravon-hub "$@" <<'PYTHON' ||
import json, sys
sbom = json.load(open(sys.argv[1]))
program_sha256 = sys.argv[2]
names = {package["name"]: package for package in sbom["packages"]}
missing = [name for name in sys.argv[3:] if name not in names]
assert not missing, f"no package for {missing}"
checksums = {c["algorithm"]: c["checksumValue"] for c in names["kestravon-hub"].get("checksums", [])}
assert checksums.get("SHA256") == program_sha256, f"the program's SHA256 is {checksums}, not {program_sha256}"
linked = {r["relatedSpdxElement"] for r in sbom["relationships"] if r["relationshipType"] == "STATIC_LINK"}
unlinked = [name for name in sys.argv[4:] if names[name]["SPDXID"] not in linked]
assert not unlinked, f"not linked statically: {unlinked}"
no_purl = [name for name in sys.argv[4:]
           if not any(r["referenceType"] == "purl" and r["referenceLocator"].startswith("pkg:")
                      for r in names[name].get("externalRefs", []))]
assert not no_purl, f"no package URL for {no_purl}"
print(f"{sys.argv[1]}: valid SPDX {sbom['spdxVersion']}, the program (its checksum matching) and"
      f" {', '.join(sys.argv[4:])}, each with a package URL")
PYTHON
    fail "$package.spdx.json is not the SBOM expected"
}

# The debug-symbols package beside a .deb, as `debug_package` names it: lintian-clean, summed,
# for the same version, and holding the debug information of the program the .deb holds (by its
# build ID), in which the address of main is the line of src/main.cpp that defines it.
main_line=$(grep -n '^int main(' src/main.cpp | cut -d: -f1)
debug_package() { printf '%s/kestravon-hub-dbgsym_%s-%s_%s.ddeb' "$(dirname "$1")" "$version" "$revision" "$(dpkg-deb -f "$1" Architecture)"; }
check_debug_symbols() {  # $1: a .deb; $2: its program, unpacked
  local deb=$1 program=$2 ddeb id address place
  ddeb=$(debug_package "$deb")
  [ -f "$ddeb" ] || fail "no $ddeb beside $deb"
  lintian --fail-on error,warning "$ddeb"
  grep -q "  $(basename "$ddeb")\$" "$(dirname "$deb")/SHA256SUMS" || fail "SHA256SUMS leaves out $ddeb"
  id=$(llvm-readelf --notes "$program" | sed -n 's/^ *Build ID: //p')
  [ -n "$id" ] || fail "$program has no build ID"
  # The ID is the SHA-1 of the program as shipped with the ID's bytes zeroed (cmake/set_build_id.py).
  python3 - "$program" "$id" <<'PYTHON' || fail "$program: its build ID is not the SHA-1 of the program"
import hashlib, sys
program, build_id = open(sys.argv[1], "rb").read(), bytes.fromhex(sys.argv[2])
assert program.count(build_id) == 1
assert hashlib.sha1(program.replace(build_id, bytes(len(build_id)))).digest() == build_id
PYTHON
  [ "$(dpkg-deb -f "$ddeb" Build-Ids)" = "$id" ] || fail "$ddeb is not for the build ID $id"
  [ "$(dpkg-deb -f "$ddeb" Depends)" = "kestravon-hub (= $version-$revision)" ] ||
    fail "$ddeb does not depend on kestravon-hub $version-$revision"
  dpkg-deb --fsys-tarfile "$ddeb" | tar -xO "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" >"$work/debug" ||
    fail "$ddeb has no debug information under the build ID $id"
  address=$(llvm-nm --defined-only "$work/debug" | sed -n 's/^\([0-9a-f]*\) T main$/\1/p')
  # Relative to the build's folder, written "." (llvm-symbolizer joins it on: "././src/...").
  place=$(llvm-symbolizer --obj="$work/debug" "0x$address" | sed -n '2s|^\(\./\)*|./|p')
  [ "$place" = "./src/main.cpp:$main_line:0" ] ||
    fail "$ddeb: main (0x$address) is at '$place', not ./src/main.cpp:$main_line"
  say "$ddeb: the debug information of build ID $id; main at ./src/main.cpp:$main_line"
}

# The program as a package holds it: runs with the exact report, and gives 74 with one line on
# standard error when standard output is a full device. It starts as the build folder's tests
# start programs of its processor: through the emulator, with the baseline CPU they set.
run_shipped() {  # $1: the unpacked program; $2: its build folder; $3: how its tests run it
  local program=$1 folder=$2 runs=$3 kind value status settings emulator=() environment=()
  settings=$(cd "$folder" && ctest --show-only=json-v1 | python3 -c '
import json, sys
test = next((t for t in json.load(sys.stdin)["tests"] if t["name"] == "kestravon-hub.report_to_file"), None)
if test is None:
    sys.exit("no test kestravon-hub.report_to_file")
for argument in test["command"]:
    if argument.startswith("-DEMULATOR=") and argument != "-DEMULATOR=":
        print("emulator", argument.removeprefix("-DEMULATOR="))
for each in test.get("properties", []):
    if each["name"] == "ENVIRONMENT":
        print("\n".join("environment " + value for value in each["value"]))') ||
    fail "$folder: its tests say nothing of how they start the program (above)"
  while read -r kind value; do
    case "$kind" in
      emulator) emulator+=("$value") ;;
      environment) environment+=("$value") ;;
    esac
  done <<<"$settings"
  # A program for another processor starts under the emulator with the port's baseline CPU, as its
  # tests did: without them this machine's binfmt would hand it to qemu's default CPU, which has
  # every feature, and the baseline would go unchecked.
  if [ "$runs" = qemu ]; then
    [ ${#emulator[@]} -gt 0 ] && [[ " ${environment[*]} " == *" QEMU_CPU="* ]] ||
      fail "$program: no emulator and baseline CPU found in $folder's tests to start it with"
  fi
  env "${environment[@]}" "${emulator[@]}" "$program" >"$work/shipped-report" ||
    fail "$program ended with status $?"
  cmp -s "$work/shipped-report" "$expected" || fail "$program: its report differs from $expected"
  status=0
  env "${environment[@]}" "${emulator[@]}" "$program" >/dev/full 2>"$work/shipped-error" || status=$?
  [ "$status" = 74 ] && [ "$(wc -l <"$work/shipped-error")" = 1 ] ||
    fail "$program on a full device: status $status, standard error: $(cat "$work/shipped-error")"
  say "the packaged program prints the exact report and gives 74 on a full device${emulator[*]:+" (under ${emulator[*]##*/} ${environment[*]})"}"
}

# A .deb: its architecture, lintian, sums and SBOM, the copyright file, the static-pie program for
# its processor, which prints the report, and the debug-symbols package.
check_deb() {  # $1: target; $2: its .deb
  local target=$1 deb=$2 arch folder description pattern library
  arch=$(targets get "$target" deb_architecture)
  folder=$(build_folder "$target")
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture is not $arch"
  lintian --fail-on error,warning --display-info "$deb"
  # shellcheck disable=SC2046  # the libraries are words
  check_sums_and_sbom "$deb" $(targets get "$target" linked)
  rm -rf "${work:?}/${target:?}" && dpkg-deb -x "$deb" "$work/$target"
  for library in $(targets get "$target" linked); do
    grep -qF "Files: $library/*" "$work/$target/usr/share/doc/kestravon-hub/copyright" ||
      fail "$deb: the copyright file does not name $library"
  done
  # The build's test notices.every_licence_whole checks that this file holds every licence text whole.
  cmp -s "$work/$target/usr/share/doc/kestravon-hub/copyright" "$folder/doc/copyright" ||
    fail "$deb: the copyright file is not $folder/doc/copyright"
  description=$(file -b "$work/$target/usr/bin/kestravon-hub")
  case "$(targets get "$target" processor)" in
    x86_64) pattern='x86-64' ;;
    aarch64) pattern='ARM aarch64' ;;
    arm) pattern='ARM, EABI5' ;;
    riscv64) pattern='RISC-V' ;;
  esac
  case "$description" in
    *"$pattern"*"static-pie linked"*) say "Architecture: $arch; program: $description" ;;
    *) fail "$deb: the program is not a static-pie $pattern executable: $description" ;;
  esac
  run_shipped "$work/$target/usr/bin/kestravon-hub" "$folder" "$(targets get "$target" runs)"
  check_debug_symbols "$deb" "$work/$target/usr/bin/kestravon-hub"
}

# The .deb for this machine, installed with its debug symbols, run from PATH, its manual page
# found by man and its main function by gdb, then removed without leaving a file behind.
check_installed() {  # $1: a .deb
  local deb=$1 left=() path package
  say "== install with its debug symbols, run from PATH, manual page, debugger, remove"
  dpkg -i "$deb" "$(debug_package "$deb")"
  # Whatever check fails from here on, the packages do not stay installed on this machine.
  trap 'dpkg -r kestravon-hub-dbgsym kestravon-hub >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  dpkg -L kestravon-hub kestravon-hub-dbgsym >"$work/files"
  [ "$(command -v kestravon-hub)" = /usr/bin/kestravon-hub ] || fail "kestravon-hub is not /usr/bin/kestravon-hub on PATH"
  (cd / && kestravon-hub) >"$work/report"
  cmp "$work/report" "$expected" || fail "the installed program's report differs from $expected"
  say "report matches $expected byte for byte"
  man -w kestravon-hub
  man --warnings kestravon-hub 2>"$work/man-warnings" >/dev/null
  [ ! -s "$work/man-warnings" ] || fail "man page warnings: $(cat "$work/man-warnings")"
  # gdb finds the debug information by the installed program's build ID, under /usr/lib/debug.
  gdb -nx -batch -ex 'info line main' /usr/bin/kestravon-hub >"$work/gdb" 2>&1 || true
  grep -q "^Line $main_line of \"./src/main.cpp\"" "$work/gdb" ||
    fail "gdb does not find main's line in the installed debug symbols: $(cat "$work/gdb")"
  say "gdb: $(grep '^Line' "$work/gdb")"
  dpkg -r kestravon-hub-dbgsym kestravon-hub
  trap 'rm -rf "$work"' EXIT
  while IFS= read -r path; do
    if [ -e "$path" ] && [ ! -d "$path" ]; then left+=("$path"); fi
  done <"$work/files"
  [ ${#left[@]} -eq 0 ] || fail "left behind after dpkg -r: ${left[*]}"
  for package in kestravon-hub kestravon-hub-dbgsym; do
    case "$(dpkg-query -W -f='${Status}' $package 2>/dev/null || true)" in
      *" installed") fail "$package is still installed" ;;
    esac
  done
  say "installed, ran, removed: no file left"
}

# A zip: the .exe, README.md, LICENSE and the notices, which name each library linked in.
check_zip() {  # $1: target; $2: its zip
  local target=$1 zip=$2 member library folder
  folder=$(build_folder "$target")
  unzip -l "$zip" | tee "$work/zip-list"
  for member in kestravon-hub.exe README.md LICENSE THIRD-PARTY-NOTICES.txt; do
    grep -q "/$member\$" "$work/zip-list" || fail "$zip has no $member"
  done
  # shellcheck disable=SC2046  # the libraries are words
  check_sums_and_sbom "$zip" $(targets get "$target" linked)
  unzip -p "$zip" "*/THIRD-PARTY-NOTICES.txt" >"$work/notices"
  # The build's test notices.every_licence_whole checks that these hold every licence text whole.
  cmp -s "$work/notices" "$folder/THIRD-PARTY-NOTICES.txt" ||
    fail "$zip: the notices are not $folder/THIRD-PARTY-NOTICES.txt"
  for library in $(targets get "$target" linked); do
    grep -qF "  $library " "$work/notices" || fail "$zip: the notices do not name $library"
  done
}

# A tarball: the program, README.md, LICENSE, the notices and the manual page; the program in it
# still passes its inspection (its signature survived packaging).
check_tarball() {  # $1: target; $2: its tarball
  local target=$1 tarball=$2 member folder top
  folder=$(build_folder "$target")
  tar -tvzf "$tarball" | tee "$work/tar-list"
  for member in kestravon-hub README.md LICENSE THIRD-PARTY-NOTICES.txt kestravon-hub.1; do
    grep -q "/$member\$" "$work/tar-list" || fail "$tarball has no $member"
  done
  # shellcheck disable=SC2046  # the libraries are words
  check_sums_and_sbom "$tarball" $(targets get "$target" linked)
  rm -rf "${work:?}/${target:?}" && mkdir "$work/$target" && tar -xzf "$tarball" -C "$work/$target"
  top=$work/$target/$(basename "$tarball" .tar.gz)
  cmp -s "$top/THIRD-PARTY-NOTICES.txt" "$folder/THIRD-PARTY-NOTICES.txt" ||
    fail "$tarball: the notices are not $folder/THIRD-PARTY-NOTICES.txt"
  tests/examine_program.py --system "$(targets get "$target" system)" \
    --processor "$(targets get "$target" processor)" "$top/kestravon-hub"
}

checked=()
for target in $(targets list check=packages); do
  package=$(package_of "$target")
  [ -f "$package" ] || fail "no $package: run cmake --workflow --preset $target first"
  say "== $package"
  case "$(targets get "$target" package)" in
    deb)
      check_deb "$target" "$package"
      [ "$(targets get "$target" runs)" != natively ] || check_installed "$package" ;;
    zip) check_zip "$target" "$package" ;;
    tarball) check_tarball "$target" "$package" ;;
  esac
  checked+=("$target")
done
targets covered packages "${checked[@]}"
say "all packages checked"
