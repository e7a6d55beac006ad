#!/usr/bin/env python3
"""The table of targets: each platform the program is built for, described once, in the
"kestravon/target" vendor field of its configure preset in CMakePresets.json. Every script that
goes over the targets reads them here; none lists targets of its own.

A row's fields:
  system            Linux, Windows or Darwin
  processor         x86_64, aarch64, arm or riscv64
  c_library         glibc, musl, msvcrt, ucrt or libSystem
  compiler          gcc (Debian's GCC or MinGW-w64) or zig (Zig's clang)
  toolchain         what the toolchain and C library are, in words, for the benchmark tables
  runs              how its tests start the program: natively, qemu, wine, "wine on qemu", or
                    inspected (its bytes read, never run)
  package           deb, zip or tarball; absent for a target that ships in no package
  deb_architecture  a .deb's Debian architecture
  linked            the libraries linked into the program that its SBOM and notices must name
  relro, pie        Linux: what checksec must say of the program's RELRO and PIE
  lacks             hardening options its compiler does not offer for it (cmake/hardening.cmake
                    probes for each; any other probed option must have been taken)
  tested_by         fresh-debian: CI runs its tests through the README's test command, on fresh
                    minimal Debian roots (tools/check-fresh-debian.sh), and builds only its
                    program on the machine itself

Which checks apply to a row follows from it (CHECKS below): every target is run by CI, hardened
and measured; every target with a package is packaged, checked and built again to compare.

  tools/targets.py list [FIELD=VALUE ...]     the targets whose fields match, in the table's order;
                                              check=NAME: those a check applies to
  tools/targets.py one FIELD=VALUE ...        the one target that matches (exit 2 unless one does)
  tools/targets.py get TARGET FIELD           a field (a list as words; nothing when absent)
  tools/targets.py folder TARGET              its build folder, relative to the project's root
  tools/targets.py covered CHECK TARGET ...   exit 1, naming them, when the targets given leave
                                              out any the check applies to
"""
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIELD = "kestravon/target"
CHECKS = {
    "ci": lambda row: True,
    "hardening": lambda row: True,
    "toolchains": lambda row: True,
    "packages": lambda row: "package" in row,
    "reproducible": lambda row: "package" in row,
}
# The values a field may take; a field named here with None takes any text.
FIELDS = {
    "system": {"Linux", "Windows", "Darwin"},
    "processor": {"x86_64", "aarch64", "arm", "riscv64"},
    "c_library": {"glibc", "musl", "msvcrt", "ucrt", "libSystem"},
    "compiler": {"gcc", "zig"},
    "toolchain": None,
    "runs": {"natively", "qemu", "wine", "wine on qemu", "inspected"},
    "package": {"deb", "zip", "tarball"},
    "deb_architecture": None,
    "linked": None,
    "relro": {"Full", "Partial"},
    "pie": {"PIE enabled", "No PIE"},
    "lacks": None,
    "tested_by": {"fresh-debian"},
}
REQUIRED = ["system", "processor", "c_library", "compiler", "toolchain", "runs"]


def presets():
    return json.loads((ROOT / "CMakePresets.json").read_text())


def table(document=None):
    """{name: row} for every configure preset that has a row, in the file's order."""
    document = document or presets()
    return {p["name"]: p["vendor"][FIELD] for p in document["configurePresets"]
            if FIELD in p.get("vendor", {})}


def matches(name, row, conditions):
    for condition in conditions:
        key, _, value = condition.partition("=")
        if key == "check":
            if value not in CHECKS:
                raise SystemExit(f"targets.py: no check '{value}'; the checks are {', '.join(CHECKS)}")
            if not CHECKS[value](row):
                return False
        elif key == "name":
            if name != value:
                return False
        else:
            found = row.get(key)
            if not (found == value or (isinstance(found, list) and value in found)):
                return False
    return True


def inherited(configure, preset, key):
    """A configure preset's field or cache variable, looked up through the presets it inherits.
    configure: {name: preset}."""
    if key in preset or key in preset.get("cacheVariables", {}):
        return preset.get(key, preset.get("cacheVariables", {}).get(key))
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        found = inherited(configure, configure[parent], key)
        if found is not None:
            return found
    return None


def folder(name, document=None):
    document = document or presets()
    configure = {p["name"]: p for p in document["configurePresets"]}
    binary_dir = inherited(configure, configure[name], "binaryDir")
    return binary_dir.replace("${sourceDir}/", "").replace("${presetName}", name)


def main(arguments):
    if not arguments:
        raise SystemExit(__doc__)
    rows = table()
    command, rest = arguments[0], arguments[1:]
    if command == "list":
        print("\n".join(name for name, row in rows.items() if matches(name, row, rest)))
    elif command == "one":
        found = [name for name, row in rows.items() if matches(name, row, rest)]
        if len(found) != 1:
            print(f"targets.py: {len(found)} targets match {' '.join(rest)}: {' '.join(found)}",
                  file=sys.stderr)
            return 2
        print(found[0])
    elif command == "get" and len(rest) == 2:
        name, key = rest
        if name not in rows:
            print(f"targets.py: no target {name} in the table", file=sys.stderr)
            return 2
        if key not in FIELDS:
            print(f"targets.py: no field {key}", file=sys.stderr)
            return 2
        value = rows[name].get(key, "")
        print(" ".join(value) if isinstance(value, list) else value)
    elif command == "folder" and len(rest) == 1:
        print(folder(rest[0]))
    elif command == "covered" and rest:
        check, given = rest[0], set(rest[1:])
        wanted = [name for name, row in rows.items() if matches(name, row, [f"check={check}"])]
        missing = [name for name in wanted if name not in given]
        if missing or not wanted:
            print(f"targets.py: the {check} check left out {' '.join(missing) or 'every target'}",
                  file=sys.stderr)
            return 1
        print(f"the {check} check covered all {len(wanted)} targets it applies to")
    else:
        raise SystemExit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
