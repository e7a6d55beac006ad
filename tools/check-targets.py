#!/usr/bin/env python3
"""Fails when the table of targets (targets.toml, read by tools/targets.py) is not the one home of
the targets and their processors:
  - the table is whole (tools/targets.py refuses it otherwise, naming each fault);
  - CMakePresets.json and the pages' platform tables are what tools/targets.py writes from it;
  - no other file of the tree names a target, a target's build folder, or a processor's facts (its
    GNU triple, qemu's program or CPU for it, Zig's CPU, its floating point): each asks the table;
  - tools/setup-debian.sh installs Debian's cross compiler for every processor a GCC cross target
    builds for;
  - where README.md and CONTRIBUTING.md name Debian's versions (the README must), they name those of
    the README target's suites.
  tools/check-targets.py [FOLDER]      exits 1 and says what is wrong (2 when the table is not whole)
FOLDER is the tree to check, the one this file is in when none is named.
"""
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import targets  # noqa: E402

root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else targets.ROOT
table = targets.load(root)
problems = []

for path, text in targets.written(table, root).items():
    current = (root / path).read_text() if (root / path).exists() else None
    if current != text:
        problems.append(f"{path} is not what {targets.TABLE} makes of it: run tools/targets.py write")

# Files that may name targets and processor facts: the table and what is written from it, the
# pages, the change log and the table's reader. Two more may name one fact each, and no other: the
# Windows-on-ARM runner qemu's static aarch64 emulator (Debian's arm64 Wine runs on it), and
# .gitignore the README target's folder.
tracked = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True, text=True,
                         check=True).stdout.split("\0")
exempt = {targets.TABLE, "CMakePresets.json", "tools/targets.py", "tools/check-targets.py"}
scanned = [path for path in tracked
           if path and path not in exempt and not path.endswith(".md") and not path.startswith("fuzz/corpus/")]
readme = table.role("readme")
names = {}
for name in table.targets:
    if name != readme:
        names[name] = f"the target {name}"
for name in table.targets:
    if "toolchain" in table.targets[name] and table.targets[name]["compiler"] == "zig":
        names[table.zig_target(name)] = f"the Zig target of {name}"
folders = {}
for name in [*table.targets, *table.builds]:
    folders[table.folder(name)] = f"the build folder of {name}"
for key, processor in table.processors.items():
    for field in ["triple", "qemu", "qemu_cpu", "zig_cpu", "arm_fp", "canary"]:
        if field in processor:
            names[processor[field]] = f"the {field} of the processor {key}"
    model = processor["qemu_cpu"].split(",")[0]
    if len(model) >= 6:
        names.setdefault(model, f"the qemu_cpu of the processor {key}")


def either(chosen):
    return "|".join(re.escape(name) for name in sorted(chosen, key=len, reverse=True)) or "(?!)"


# A name stands alone, or before a hyphen (a triple before -objdump); a build folder's name, where it
# is more than "build", is a name too, and "build" itself only where a path goes on from it; the
# README's target, whose name is a common word, only where a preset is named, quoted or not.
allowed = {".gitignore": {folders[table.folder(readme)]},
           "tools/wine-arm64.sh": {f"the qemu of the processor {row['processor']}"
                                   for row in table.targets.values() if row["runs"] == "wine on qemu"}}
plain_folders = either(name for name in folders if name != "build")
pattern = re.compile(rf"(?<![\w.])(?P<folder>{plain_folders}|build(?=/))(?!\w)"
                     rf"|(?<![\w.-])(?P<name>{either(names)})(?!\w)"
                     rf"|--preset[ =][\"']?{re.escape(readme)}\b|preset\s+[\"']?{re.escape(readme)}\b")
for path in scanned:
    try:
        text = (root / path).read_text()
    except (UnicodeDecodeError, FileNotFoundError, IsADirectoryError):
        continue
    for number, line in enumerate(text.splitlines(), 1):
        for found in pattern.finditer(line):
            if found.group("folder"):
                what = folders[found.group("folder")]
            elif found.group("name"):
                what = names[found.group("name")]
            else:
                what = f"the target {readme}"
            if what in allowed.get(path, ()):
                continue
            problems.append(f"{path}:{number} names {what} ({found.group(0)!r}): ask tools/targets.py")

# Debian's cross compiler for each processor a GCC target builds for another processor than this
# machine's, in the set-up script's case for its cross group.
setup = (root / "tools/setup-debian.sh").read_text()
cross = re.search(r"^\s*cross\)\s*packages\+=\(([^)]*)\)", setup, re.M)
cross_packages = set(cross.group(1).split()) if cross else set()
if not cross:
    problems.append("tools/setup-debian.sh has no case for the cross group that adds packages")
for name, row in table.targets.items():
    if row["compiler"] == "gcc" and row.get("toolchain") == "cmake/linux-cross.cmake":
        package = f"g++-{table.processor(name)['triple'].replace('_', '-')}"
        if package not in cross_packages:
            problems.append(f"tools/setup-debian.sh's cross group installs no {package}, which {name} is built with")

# The Debian versions the README's commands work on, as the README and CONTRIBUTING name them
# ("Debian 13 or 12").
versions = sorted(table.targets[readme].get("suites", {}).values())
for page in ["README.md", "CONTRIBUTING.md"]:
    named = re.findall(r"\bDebian ((?:\d+)(?:(?:, | or | and |, or |, and )\d+)*)\b",
                       (root / page).read_text() if (root / page).exists() else "")
    if page == "README.md" and not named:
        problems.append(f"README.md names no Debian version, where the table's suites give {versions}")
    for found in named:
        if sorted(int(number) for number in re.findall(r"\d+", found)) != versions:
            problems.append(f"{page} says 'Debian {found}', where the README target's suites give {versions}")

for problem in problems:
    print(f"check-targets: {problem}", file=sys.stderr)
packaged = len([row for row in table.targets.values() if "package" in row])
print(f"{len(table.targets)} targets ({packaged} with packages) on {len(table.processors)} processors,"
      f" each described once, in {targets.TABLE}" if not problems else f"{len(problems)} problems")
sys.exit(1 if problems else 0)
