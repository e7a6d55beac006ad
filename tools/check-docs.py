#!/usr/bin/env python3
"""Checks what the pages say of the build against the build itself:
  - CONTRIBUTING.md's set-up table has a row for each group of tools/setup-debian.sh, and no other;
  - its build-options table names every option the CMake files declare (option() or a cache
    variable) and every cache variable the presets set, and nothing the build does not use; where
    the CMake files give an option a plain default (ON, OFF or a number), the table's default
    column begins with it;
  - every `cmake ... --preset NAME` (and `ctest`, `cpack`) in the Markdown pages names a preset of
    CMakePresets.json of the kind the command takes;
  - the report the README shows is tests/expected_report.txt, byte for byte;
  - every commit CHANGELOG.md names is one of the history that leads to the tree's HEAD.
  tools/check-docs.py [FOLDER]      exits 1 and says what disagrees, 2 when it could not run
FOLDER is the tree to check, a git repository with its history (not a shallow clone), the one this
file is in when none is named.
"""
import json
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
problems = []

# The pages are the repository's tracked files, and the commits CHANGELOG.md names are found in its
# history: without them there is nothing to check.
def git(*arguments):
    return subprocess.run(["git", "-C", str(root), *arguments], capture_output=True, text=True)
shallow = git("rev-parse", "--is-shallow-repository", "--show-toplevel")
if shallow.returncode != 0 or shallow.stdout.splitlines() != ["false", str(root)]:
    print(f"check-docs: could not run: {root} is no git repository with its whole history"
          f" ({(shallow.stderr or shallow.stdout).strip()}), in which CHANGELOG.md's commits are found",
          file=sys.stderr)
    sys.exit(2)


def section(text, heading):
    """The lines under a Markdown heading, up to the next heading of its level or higher."""
    level = len(heading) - len(heading.lstrip("#"))
    lines = text.splitlines()
    start = lines.index(heading) + 1
    for end in range(start, len(lines)):
        if re.match(r"#{1,%d} " % level, lines[end]):
            return lines[start:end]
    return lines[start:]


def table_first_cells(lines):
    """The first cell of each body row of the Markdown tables in lines."""
    rows = [line for line in lines if line.startswith("|") and not line.startswith("|---")]
    return [row.split("|")[1].strip() for row in rows[1:]] if rows else []


contributing = (root / "CONTRIBUTING.md").read_text()

# The set-up groups.
setup = (root / "tools/setup-debian.sh").read_text()
declared_groups = re.search(r"^all_groups=\(([^)]*)\)", setup, re.M)
groups = set(declared_groups.group(1).split()) if declared_groups else set()
cases = set(re.findall(r"^    ([a-z]+)\) packages\+=", setup, re.M))
if not groups:
    problems.append("tools/setup-debian.sh: no all_groups=(...) line, or no group in it")
if groups != cases:
    problems.append(f"tools/setup-debian.sh: all_groups {sorted(groups)} but cases {sorted(cases)}")
rows = table_first_cells(section(contributing, "## Set-up"))
named = {cell.strip("`") for cell in rows if cell.startswith("`")}
if not rows:
    problems.append("CONTRIBUTING.md: no set-up table under '## Set-up'")
for group in sorted(groups - named):
    problems.append(f"CONTRIBUTING.md: the set-up table has no row for the group '{group}'")
for group in sorted(named - groups):
    problems.append(f"CONTRIBUTING.md: the set-up table names '{group}', which is no group")

# The build options.
pages = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True,
                       capture_output=True, text=True).stdout.split("\0")
cmake_files = [root / path for path in pages if path.endswith((".cmake", "CMakeLists.txt"))]
if not cmake_files:
    problems.append("no CMake file in the tree")
cmake_text = "\n".join(path.read_text() for path in cmake_files)
declared = set(re.findall(r"option\s*\(\s*(KESTRAVON_[A-Z0-9_]+)", cmake_text, re.I))
declared |= set(re.findall(r"set\s*\(\s*(KESTRAVON_[A-Z0-9_]+)\s[^)]*\bCACHE\b", cmake_text, re.I))
presets = json.loads((root / "CMakePresets.json").read_text())
preset_text = json.dumps(presets)
declared |= {name for preset in presets["configurePresets"] for name in preset.get("cacheVariables", {})
             if name.startswith("KESTRAVON_")}
cells = table_first_cells(section(contributing, "### Build options"))
documented = {name for cell in cells for name in re.findall(r"`(KESTRAVON_[A-Z0-9_]+)`", cell)}
if not documented:
    problems.append("CONTRIBUTING.md: no option table under '### Build options'")
for option in sorted(declared - documented):
    problems.append(f"CONTRIBUTING.md: the option table has no row for {option}")
for option in sorted(documented):
    if not re.search(rf"\b{option}\b", cmake_text + preset_text):
        problems.append(f"CONTRIBUTING.md: the option table names {option}, which the build never uses")
# The plain defaults, against the table's default column: a row of several options gives theirs in
# the same order, separated by commas.
defaults = dict(re.findall(r'option\s*\(\s*(KESTRAVON_[A-Z0-9_]+)\s+"[^"]*"\s+(ON|OFF)\s*\)', cmake_text))
defaults.update(re.findall(r"set\((KESTRAVON_[A-Z0-9_]+)\s+([0-9]+)\s+CACHE\b", cmake_text))
option_rows = [line for line in section(contributing, "### Build options")
               if line.startswith("| `KESTRAVON_")]
for line in option_rows:
    cells = line.split("|")[1:-1]
    names = re.findall(r"`(KESTRAVON_[A-Z0-9_]+)`", cells[0])
    given = [part.strip() for part in cells[1].split(",")] if len(cells) > 1 else []
    for position, name in enumerate(names):
        if name in defaults and not (position < len(given) and given[position].split(" ")[0] == defaults[name]):
            problems.append(f"CONTRIBUTING.md: the option table gives {name} the default"
                            f" '{given[position] if position < len(given) else ''}', the build {defaults[name]}")

# The presets named in the pages.
kinds = {"workflow": "workflowPresets", "configure": "configurePresets", "build": "buildPresets",
         "test": "testPresets", "package": "packagePresets"}
names = {kind: {p["name"] for p in presets.get(key, []) if not p.get("hidden")}
         for kind, key in kinds.items()}
preset_mentions = 0
# Each --preset in a page, whatever stands between it and its command on the line, and the name up
# to the next space, quote or shell word's end: the command (and, for cmake, --workflow or --build
# before the preset) gives the kind of preset it names.
for page in [path for path in pages if path.endswith(".md")]:
    for line in (root / page).read_text().splitlines():
        preset_mentions += len(re.findall(r"--preset\b", line))
        for match in re.finditer(r"--preset(?:=|\s+)[\"']?([^\s\"'`;&|)]*)", line):
            if re.fullmatch(r"[A-Z][A-Z_]*", match.group(1)):
                continue  # a placeholder, as in `--preset TARGET`
            commands = list(re.finditer(r"\b(cmake|ctest|cpack)\b", line[:match.start()]))
            if not commands:
                problems.append(f"{page}: '{match.group(0)}' follows no cmake, ctest or cpack command")
                continue
            command = commands[-1].group(1)
            between = line[commands[-1].end():match.start()]
            kind = {"ctest": "test", "cpack": "package"}.get(command) or (
                "workflow" if "--workflow" in between else "build" if "--build" in between else "configure")
            name = match.group(1)
            if name not in names[kind]:
                problems.append(f"{page}: '{command}{between}{match.group(0)}' names no {kind} preset")
if not preset_mentions:
    problems.append("no page names a preset (--preset NAME)")
# The report the README shows, in its first fenced block under "## What it prints".
readme = (root / "README.md").read_text()
shown = re.search(r"^## What it prints\n.*?^```\n(.*?)^```$", readme, re.S | re.M)
expected = (root / "tests/expected_report.txt").read_text()
if not shown:
    problems.append("README.md: no fenced block under '## What it prints'")
elif shown.group(1) != expected:
    problems.append("README.md: the report under '## What it prints' is not tests/expected_report.txt")

# The commits CHANGELOG.md names: each word of 7 to 40 hexadecimal digits with a letter and a digit,
# and every word of a group in brackets that holds only words of 6 or more hexadecimal digits, as
# an entry's commits are given ("(492dc27, 61bf6c2)"), whatever digits or case they are written in.
changelog = (root / "CHANGELOG.md").read_text()
cited = {word for word in re.findall(r"\b[0-9a-f]{7,40}\b", changelog)
         if re.search(r"[a-f]", word) and re.search(r"[0-9]", word)}
for group in re.findall(r"\(([0-9a-fA-F]{6,40}(?:,\s*[0-9a-fA-F]{6,40})*)\)", changelog):
    for word in re.split(r",\s*", group):
        if re.fullmatch(r"[0-9a-f]{7,40}", word):
            cited.add(word)
        else:
            problems.append(f"CHANGELOG.md names the commit '{word}', which is not a short hash"
                            " (7 to 40 lower-case hexadecimal digits)")
cited = sorted(cited)
if not cited:
    problems.append("CHANGELOG.md names no commit")
for commit in cited:
    if git("merge-base", "--is-ancestor", f"{commit}^{{commit}}", "HEAD").returncode != 0:
        problems.append(f"CHANGELOG.md names {commit}, which is no commit of the history that leads to HEAD")

for problem in problems:
    print(f"check-docs: {problem}", file=sys.stderr)
print(f"{len(groups)} set-up groups, {len(declared)} build options, "
      f"{sum(len(n) for n in names.values())} presets checked against CONTRIBUTING.md and the pages,"
      f" {len(cited)} commits named in CHANGELOG.md found in the history")
sys.exit(1 if problems else 0)
