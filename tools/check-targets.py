#!/usr/bin/env python3
"""Fails when the table of targets (tools/targets.py, in CMakePresets.json) is not the one home of
the targets:
  - every configure preset that builds through a toolchain (a toolchain file or a Zig target) has
    a row, and every row has its fields, each with a value it may take;
  - every target has its build, test and workflow presets, the workflow's steps configure, build,
    test and, for a target with a package, package; a package preset exactly where a row has one;
  - no script, CI step, CMake file or test names a target: each goes over the table instead;
  - each check that applies to targets calls `targets.py covered CHECK` on the targets it went
    over, so that a target the check leaves out fails it when it runs.
  tools/check-targets.py      exits 1 and says what is wrong
"""
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import targets  # noqa: E402

root = targets.ROOT
document = targets.presets()
rows = targets.table(document)
configure = {p["name"]: p for p in document["configurePresets"]}
problems = []


for name, preset in configure.items():
    toolchain = (targets.inherited(configure, preset, "toolchainFile")
                 or targets.inherited(configure, preset, "KESTRAVON_ZIG_TARGET"))
    if toolchain and not preset.get("hidden") and name not in rows:
        problems.append(f"the preset {name} builds for a platform and has no row in the table")

for name, row in rows.items():
    for field in targets.REQUIRED:
        if field not in row:
            problems.append(f"{name}: its row has no {field}")
    for field, value in row.items():
        if field not in targets.FIELDS:
            problems.append(f"{name}: its row has a field {field} that tools/targets.py does not know")
            continue
        allowed = targets.FIELDS[field]
        for each in value if isinstance(value, list) else [value]:
            if allowed is not None and each not in allowed:
                problems.append(f"{name}: {field} is {each!r}, not one of {sorted(allowed)}")
    if row.get("package") == "deb" and "deb_architecture" not in row:
        problems.append(f"{name}: a .deb without a deb_architecture")
    if "package" in row and not row.get("linked"):
        problems.append(f"{name}: a package without the libraries linked into its program")
    if row.get("system") == "Linux" and not ("relro" in row and "pie" in row):
        problems.append(f"{name}: a Linux program without the relro and pie checksec must find")

for kind in ["buildPresets", "testPresets"]:
    names = {p["name"]: p for p in document.get(kind, [])}
    for name in rows:
        if names.get(name, {}).get("configurePreset") != name:
            problems.append(f"{name}: no {kind[:-1]} of its own")
workflows = {p["name"]: p for p in document.get("workflowPresets", [])}
packaged = {p["name"] for p in document.get("packagePresets", [])}
for name, row in rows.items():
    steps = [(s["type"], s["name"]) for s in workflows.get(name, {}).get("steps", [])]
    wanted = [(kind, name) for kind in ["configure", "build", "test"]]
    if "package" in row:
        wanted.append(("package", name))
    if steps != wanted:
        problems.append(f"{name}: its workflow's steps are {steps}, not {wanted}")
    if ("package" in row) != (name in packaged):
        problems.append(f"{name}: a package preset {'without' if name in packaged else 'missing for'}"
                        " the package its row names")
for name in workflows:
    if name not in configure:
        problems.append(f"the workflow {name} is named after no configure preset")

# The files that may name a target: the table, the documentation, and the change log.
tracked = subprocess.run(["git", "-C", str(root), "ls-files"], capture_output=True, text=True,
                         check=True).stdout.split()
scripts = [path for path in tracked
           if re.match(r"(\.ci|tools|bench|cmake|tests|fuzz)/", path) and not path.endswith(".md")
           and path not in ("tools/targets.py", "tools/check-targets.py")
           and not path.startswith(("fuzz/corpus/", "bench/rust_fleet/"))]
named = [re.escape(name) for name in rows if name != "default"]
pattern = re.compile(rf"(?<![\w-])({'|'.join(named)})(?![\w-])"
                     + r"|--preset[ =]default\b|preset\s+default\b|build/kestravon-hub")
for path in scripts:
    try:
        text = (root / path).read_text()
    except (UnicodeDecodeError, FileNotFoundError):
        continue
    for number, line in enumerate(text.splitlines(), 1):
        found = pattern.search(line)
        if found:
            problems.append(f"{path}:{number} names the target {found.group(0)!r}: read it from the"
                            " table (tools/targets.py)")

checks = {
    "ci": ".ci/run",
    "hardening": "tools/check-hardening.sh",
    "packages": "tools/check-packages.sh",
    "reproducible": "tools/check-reproducible.sh",
    "toolchains": "bench/toolchains.sh",
}
assert set(checks) == set(targets.CHECKS), "a check of tools/targets.py with no script here"
for check, path in checks.items():
    text = (root / path).read_text()
    if not re.search(rf"targets covered {check} ", text):
        problems.append(f"{path} does not call `targets covered {check}` on the targets it went over")
    if not re.search(rf"targets list check={check}\b", text):
        problems.append(f"{path} does not go over `targets list check={check}`")

if len(rows) < 2:
    problems.append(f"found too few targets to check: {list(rows)}")
for problem in problems:
    print(f"check-targets: {problem}", file=sys.stderr)
print(f"{len(rows)} targets ({len([r for r in rows.values() if 'package' in r])} with packages), each"
      " described once, in the table" if not problems else f"{len(problems)} problems with the table")
sys.exit(1 if problems else 0)
