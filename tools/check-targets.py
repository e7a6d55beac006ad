#!/usr/bin/env python3
"""Fails when a target of CMakePresets.json is left out of a check that applies to it.

A target is the `default` preset and every configure preset that builds for a platform through a
toolchain (a toolchain file, or a Zig target). Each must be run by .ci/run (its workflow; `default`
through the README's test command in the Debian 12 root, `linux-x64-musl` as `package`), checked by
tools/check-hardening.sh, and measured by bench/toolchains.sh and bench/update-docs.sh; each target
with a package preset must also be built again by tools/check-reproducible.sh and read by
tools/check-packages.sh. These scripts list their targets themselves: this is what keeps the lists
whole when a target is added.
  tools/check-targets.py      exits 1 and names each target a check leaves out
"""
import json
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
presets = json.loads((root / "CMakePresets.json").read_text())
configure = {p["name"]: p for p in presets["configurePresets"]}


def inherited(preset, key):
    """A preset's field or cache variable, looked up through the presets it inherits."""
    if key in preset or key in preset.get("cacheVariables", {}):
        return preset.get(key, preset.get("cacheVariables", {}).get(key))
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        found = inherited(configure[parent], key)
        if found is not None:
            return found
    return None


targets = sorted(name for name, preset in configure.items() if not preset.get("hidden") and (
    name == "default" or inherited(preset, "toolchainFile") or inherited(preset, "KESTRAVON_ZIG_TARGET")))
packaged = sorted(p["name"] for p in presets.get("packagePresets", []) if not p.get("hidden"))


def text(path):
    return (root / path).read_text()


def listed(path):
    """The presets a script runs over: the words of its `presets=(...)` and `all_presets=` lists,
    of its `for preset in ...` loops, the first word of each row of its `linux=(...)` table, the
    presets it names to package_of, and those it builds from a loop over processors
    (`for arch in x64 arm64` around `windows-$arch`; `arches=(arm64 ...)` with
    `linux-$one-musl`)."""
    script, found = text(path), set()
    for words in re.findall(r"presets=\(([^)]*)\)", script):
        found |= set(words.split())
    for words in re.findall(r"^all_presets\+?=([a-z0-9,-]+)$", script, re.M):
        found |= set(words.split(","))
    for words in re.findall(r"for preset in ([a-z0-9 -]+); do", script):
        found |= set(words.split())
    for rows in re.findall(r"^linux=\((.*?)^\)", script, re.S | re.M):
        found |= set(re.findall(r'^\s*"([a-z0-9-]+) ', rows, re.M))
    found |= set(re.findall(r"package_of ([a-z0-9-]+)", script))
    for words, body in re.findall(r"for arch in ([a-z0-9 ]+); do(.*?)\ndone", script, re.S):
        for prefix in re.findall(r"([a-z]+)-\$arch", body):
            found |= {f"{prefix}-{arch}" for arch in words.split()}
    for words in re.findall(r"arches=\(([a-z0-9 ]+)\)", script):
        if "linux-$one-musl" in script:
            found |= {f"linux-{arch}-musl" for arch in words.split()}
    return found


problems = []
ci = text(".ci/run")
for target in targets:
    def runs_workflow(name):
        return re.search(rf"cmake --workflow --preset {re.escape(name)}(?![\w-])", ci) is not None

    runs = (runs_workflow(target) or (target == "linux-x64-musl" and runs_workflow("package"))
            or (target == "default" and "check-fresh-debian.sh bookworm" in ci))
    if not runs:
        problems.append(f".ci/run runs no workflow of {target}")
    for script in ["tools/check-hardening.sh", "bench/toolchains.sh", "bench/update-docs.sh"]:
        if target not in listed(script):
            problems.append(f"{script} leaves out {target}")
for target in packaged:
    if target not in listed("tools/check-reproducible.sh"):
        problems.append(f"tools/check-reproducible.sh leaves out {target}")
    if target not in listed("tools/check-packages.sh"):
        problems.append(f"tools/check-packages.sh leaves out {target}")
if len(targets) < 2 or not packaged:
    problems.append(f"found too few targets to check: {targets}, packaged {packaged}")

for problem in problems:
    print(f"check-targets: {problem}", file=sys.stderr)
print(f"{len(targets)} targets ({len(packaged)} with packages), each in every check that applies to it"
      if not problems else f"{len(problems)} gaps in the checks' lists of targets")
sys.exit(1 if problems else 0)
