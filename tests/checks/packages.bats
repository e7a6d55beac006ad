#!/usr/bin/env bats
# The package check (tools/check-packages.sh and tools/check-sbom.py) on planted packages, SBOMs
# and build IDs.

# shellcheck disable=SC2154,SC2030,SC2031,SC2016
# (helpers.bash sets $repo and $tree; bats runs each test in a subshell of its own; the
# single-quoted patterns hold Markdown's backquotes and $ signs as text)
load helpers

# An SBOM of the shape cmake/write_sbom.py writes, for a program with the SHA-256 given, and the
# libraries given (each "name:linked:purl", linked being yes or no).
write_sbom() {  # FILE PROGRAM_SHA256 LIBRARY...
  python3 - "$@" <<'PYTHON'
import json, sys
path, program_sha256, *libraries = sys.argv[1:]
packages = [{"name": "kestravon-hub", "SPDXID": "SPDXRef-program",
             "checksums": [{"algorithm": "SHA256", "checksumValue": program_sha256}]}]
relationships = []
for number, library in enumerate(libraries):
    name, linked, purl = library.split(":", 2)
    spdx_id = f"SPDXRef-library-{number}"
    packages.append({"name": name, "SPDXID": spdx_id,
                     "externalRefs": [{"referenceType": "purl", "referenceLocator": purl}] if purl else []})
    if linked == "yes":
        relationships.append({"spdxElementId": "SPDXRef-program", "relationshipType": "STATIC_LINK",
                              "relatedSpdxElement": spdx_id})
json.dump({"spdxVersion": "SPDX-2.3", "packages": packages, "relationships": relationships}, open(path, "w"))
PYTHON
}

sum=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef

@test "an SBOM that names the program and every library, linked with a package URL, passes" {
  write_sbom "$BATS_TEST_TMPDIR/sbom.json" "$sum" "musl:yes:pkg:generic/musl@1.2.5" "libc++:yes:pkg:generic/libc++@20"
  run env PYTHONOPTIMIZE=1 python3 "$repo/tools/check-sbom.py" "$BATS_TEST_TMPDIR/sbom.json" "$sum" musl libc++
  [ "$status" -eq 0 ]
}

@test "an SBOM with another checksum, an unlinked library, no package URL or a library left out fails, also with Python's assertions off" {
  write_sbom "$BATS_TEST_TMPDIR/sbom.json" "${sum/0/f}" "musl:no:pkg:generic/musl@1.2.5" "libc++:yes:"
  run env PYTHONOPTIMIZE=1 python3 "$repo/tools/check-sbom.py" "$BATS_TEST_TMPDIR/sbom.json" "$sum" musl libc++ libunwind
  [ "$status" -eq 1 ]
  [[ "$output" == *"the program's SHA256 is f"* ]]
  [[ "$output" == *"not linked statically: ['musl']"* ]]
  [[ "$output" == *"no package URL for ['libc++']"* ]]
  [[ "$output" == *"no package for ['libunwind']"* ]]
}

@test "an SBOM that is no SBOM could not be checked" {
  printf '{"packages": 3}' >"$BATS_TEST_TMPDIR/sbom.json"
  run python3 "$repo/tools/check-sbom.py" "$BATS_TEST_TMPDIR/sbom.json" "$sum"
  [ "$status" -eq 2 ]
}

@test "a build ID that is the SHA-1 of the program with it zeroed holds; any other does not" {
  program=$BATS_TEST_TMPDIR/program
  id=$(python3 - "$program" <<'PYTHON'
import hashlib, sys
body = b"\x7fELF" + b"a" * 100 + bytes(20) + b"b" * 100
build_id = hashlib.sha1(body).digest()
open(sys.argv[1], "wb").write(body.replace(bytes(20), build_id))
print(build_id.hex())
PYTHON
)
  run bash -c '. "$1" && build_id_holds "$2" "$3"' _ "$repo/tools/check-packages.sh" "$program" "$id"
  [ "$status" -eq 0 ]
  printf 'c' >>"$program"
  run bash -c '. "$1" && build_id_holds "$2" "$3"' _ "$repo/tools/check-packages.sh" "$program" "$id"
  [ "$status" -ne 0 ]
  [[ "$output" == *"not the SHA-1 of the program"* ]]
}

@test "a target whose row names no package fails" {
  scratch_copy
  target=$(python3 "$tree/tools/targets.py" role readme)
  run "$tree/tools/check-packages.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"names no package"* ]]
}

@test "a zip without one of the files it must hold fails, naming it" {
  scratch_copy
  zips=$(python3 "$tree/tools/targets.py" list package=zip)
  target=${zips%%$'\n'*}
  folder=$tree/$(python3 "$tree/tools/targets.py" folder "$target")
  mkdir -p "$folder/packages"
  echo "planted.zip" >"$folder/package-file-name.txt"
  python3 - "$folder/packages/planted.zip" <<'PYTHON'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    for member in ["kestravon-hub.exe", "LICENSE", "THIRD-PARTY-NOTICES.txt"]:
        archive.writestr(f"planted/{member}", "x")
PYTHON
  run "$tree/tools/check-packages.sh" "$target"
  [ "$status" -eq 1 ]
  [[ "$output" == *"planted.zip has no README.md"* ]]
}

@test "an SBOM whose libraries link each other, but are not linked into the program, fails" {
  python3 - "$BATS_TEST_TMPDIR/sbom.json" "$sum" <<'PYTHON'
import json, sys
path, program_sha256 = sys.argv[1:]
packages = [{"name": "kestravon-hub", "SPDXID": "SPDXRef-program",
             "checksums": [{"algorithm": "SHA256", "checksumValue": program_sha256}]}]
for name in ["musl", "libc++"]:
    packages.append({"name": name, "SPDXID": f"SPDXRef-{name}",
                     "externalRefs": [{"referenceType": "purl", "referenceLocator": f"pkg:generic/{name}@1"}]})
relationships = [{"spdxElementId": "SPDXRef-libc++", "relationshipType": "STATIC_LINK", "relatedSpdxElement": "SPDXRef-musl"},
                 {"spdxElementId": "SPDXRef-musl", "relationshipType": "STATIC_LINK", "relatedSpdxElement": "SPDXRef-libc++"}]
json.dump({"spdxVersion": "SPDX-2.3", "packages": packages, "relationships": relationships}, open(path, "w"))
PYTHON
  run python3 "$repo/tools/check-sbom.py" "$BATS_TEST_TMPDIR/sbom.json" "$sum" musl libc++
  [ "$status" -eq 1 ]
  [[ "$output" == *"not linked statically: ['musl', 'libc++']"* ]]
}
