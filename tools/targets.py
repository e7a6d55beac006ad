#!/usr/bin/env python3
"""The table of targets, targets.toml: every platform the program is built for, the processors they
run on, and this machine's checking builds. Reads the table, refuses it with every fault named when
it is not whole, and answers for the scripts that go over the targets:

  tools/targets.py list [--ci-order] [FIELD=VALUE ...]
                                            the targets whose fields match, in the table's order
                                            (or in the order CI starts their jobs)
  tools/targets.py role NAME                the one target that plays a part: readme (the README's
                                            commands build it), deb (the .deb this machine runs),
                                            wine (the Windows program Wine runs here)
  tools/targets.py get TARGET FIELD         a field of the row, or of its processor as
                                            processor.FIELD (a list as words; nothing when absent)
  tools/targets.py folder NAME              a target's or build's folder, from the project's root
  tools/targets.py checks TARGET            the checks CI's job for the target runs, in order
  tools/targets.py cmake-args TARGET        its configure preset's cache variables, as -D options
  tools/targets.py jobs                     CI's job graph's variables, for make (.ci/jobs.mk)
  tools/targets.py builds JOB               the builds whose CI job is JOB (.ci/build-job runs them)
  tools/targets.py suites                   the Debian suites of the README's commands, this
                                            machine's first where it is one of them
  tools/targets.py write [--check]          writes CMakePresets.json and the pages' platform
                                            tables from the table; --check writes nothing and
                                            exits 1, naming each, when one is not what it would write

Every command exits 2, naming what is wrong, when the table is not whole.
"""
import json
import pathlib
import platform
import re
import sys
import tomllib

ROOT = pathlib.Path(__file__).resolve().parent.parent
TABLE = "targets.toml"

# The values a field may take: a set, str (any text), bool, or list (of texts).
PROCESSOR_FIELDS = {
    "triple": str, "zig": str, "qemu": str, "baseline": str, "qemu_cpu": str, "file": str,
    "zig_cpu": str, "arm_fp": str, "canary": str, "archive": str,
}
PROCESSOR_REQUIRED = ["triple", "zig", "qemu", "baseline", "qemu_cpu", "file"]
TARGET_FIELDS = {
    "system": {"Linux", "Windows", "Darwin"},
    "processor": str,
    "c_library": {"glibc", "musl", "msvcrt", "ucrt", "libSystem"},
    "compiler": {"gcc", "zig"},
    "toolchain": str,
    "runs": {"natively", "qemu", "wine", "wine on qemu", "inspected"},
    "package": {"deb", "zip", "tarball"},
    "linked": list,
    "relro": {"Full", "Partial"},
    "pie": {"PIE enabled", "No PIE"},
    "lacks": list,
    "unit_tests": bool,
    "benchmarks": bool,
    "folder": str,
    "readme": bool,
    "suites": dict,
}
TARGET_REQUIRED = ["system", "processor", "c_library", "compiler", "runs"]
# A target's, build's or job's name: lower-case words joined by hyphens.
NAME = r"[a-z0-9]+(-[a-z0-9]+)*"
BUILD_FIELDS = {"about": str, "cache": dict, "tests": bool, "build": list,
                "test_environment": dict, "test_exclude_label": str, "job": str}
BUILD_REQUIRED = ["about", "cache", "job"]

# The parts some targets play, each the one target that matches.
ROLES = {
    "readme": {"readme": True},
    "deb": {"package": "deb", "runs": "natively"},
    "wine": {"system": "Windows", "runs": "wine"},
}
# The oldest macOS the Darwin targets are built for: 11, the first for Apple silicon.
MACOS = "11.0"
# The order CI starts the target jobs in: the longest first, emulated runs being the longest.
CI_ORDER = ["wine on qemu", "qemu", "wine", "natively", "inspected"]


class Table:
    def __init__(self, document, root=ROOT):
        self.root = root
        unknown = sorted(set(document) - {"processor", "target", "build"})
        if unknown:
            refuse(f"{TABLE}: sections {unknown} that {TABLE} does not describe (processor, target, build)")
        self.processors = document.get("processor", {})
        self.targets = document.get("target", {})
        self.builds = document.get("build", {})
        problems = self.problems()
        if problems:
            refuse("\n".join(f"{TABLE}: {problem}" for problem in problems))

    def problems(self):
        found = []

        def check_fields(kind, name, row, fields, required):
            for field in required:
                if field not in row:
                    found.append(f"{kind} {name}: no {field}")
            for field, value in row.items():
                allowed = fields.get(field)
                if allowed is None:
                    found.append(f"{kind} {name}: a field {field} that {TABLE} does not describe")
                elif isinstance(allowed, set):
                    if value not in allowed:
                        found.append(f"{kind} {name}: {field} is {value!r}, not one of {sorted(allowed)}")
                elif not isinstance(value, allowed) or (allowed is list and not all(
                        isinstance(each, str) for each in value)):
                    found.append(f"{kind} {name}: {field} is {value!r}, not a {allowed.__name__}")

        for name, row in self.processors.items():
            check_fields("processor", name, row, PROCESSOR_FIELDS, PROCESSOR_REQUIRED)
        for name in [*self.targets, *self.builds]:
            if not re.fullmatch(NAME, name) or name == "base":
                found.append(f"{name}: a target's or build's name is lower-case words joined by hyphens,"
                             " and not base (the presets' own)")
        folders = {}
        for name in [*self.targets, *self.builds]:
            folder = self.targets.get(name, {}).get("folder", f"build-{name}")
            if folder in folders:
                found.append(f"{name}: its build folder {folder} is {folders[folder]}'s too")
            folders[folder] = name
        this_machine = next((key for key, row in self.processors.items()
                             if row.get("triple", "").split("-")[0] == platform.machine()), None)
        for name, row in self.targets.items():
            check_fields("target", name, row, TARGET_FIELDS, TARGET_REQUIRED)
            processor = self.processors.get(row.get("processor"))
            if "processor" in row and processor is None:
                found.append(f"target {name}: its processor {row['processor']!r} is no processor of"
                             f" the table ({', '.join(self.processors)})")
            if "toolchain" in row and not (re.fullmatch(r"cmake/[a-z0-9-]+\.cmake", row["toolchain"])
                                           and (self.root / row["toolchain"]).is_file()):
                found.append(f"target {name}: its toolchain file {row['toolchain']} does not exist"
                             " (a file cmake/NAME.cmake)")
            # How its tests run must fit its system, and a target without a toolchain file is this
            # machine's own program, built by its own compiler.
            runs, system = row.get("runs"), row.get("system")
            fits = {"natively": {"Linux"}, "qemu": {"Linux"}, "wine": {"Windows"}, "wine on qemu": {"Windows"},
                    "inspected": {"Darwin", "Windows", "Linux"}}
            if runs in fits and system not in fits[runs]:
                found.append(f"target {name}: a {system} program cannot run {runs}")
            libraries = {"Linux": {"glibc", "musl"}, "Windows": {"msvcrt", "ucrt"}, "Darwin": {"libSystem"}}
            if system in libraries and row.get("c_library") not in libraries[system]:
                found.append(f"target {name}: a {system} program with {row.get('c_library')}, which is no C library of its")
            if "toolchain" not in row and not (system == "Linux" and row.get("compiler") == "gcc"
                                               and runs == "natively"
                                               and row.get("processor") == this_machine):
                found.append(f"target {name}: without a toolchain file it is built by this machine's GCC,"
                             f" so it must be a Linux program for this machine's processor ({this_machine}),"
                             " run natively")
            if runs == "natively" and row.get("processor") != this_machine:
                found.append(f"target {name}: runs natively, but its processor is not this machine's ({this_machine})")
            if row.get("compiler") == "zig" and "toolchain" not in row:
                found.append(f"target {name}: a Zig target without its toolchain file")
            if row.get("compiler") == "zig" and row.get("system") == "Linux" and row.get("c_library") != "musl":
                found.append(f"target {name}: Zig builds Linux programs with musl here, not {row.get('c_library')}")
            if "package" in row and not row.get("linked"):
                found.append(f"target {name}: a package without the libraries linked into its program (linked)")
            if row.get("package") in ("zip", "tarball") and processor is not None and "archive" not in processor:
                found.append(f"target {name}: a {row['package']} for the processor {row['processor']},"
                             " which has no archive name")
            if row.get("system") == "Linux" and not ("relro" in row and "pie" in row):
                found.append(f"target {name}: a Linux program without the relro and pie checksec must find")
        # A target that leaves out the unit, stress and fairness tests relies on another target that
        # runs them on the same processor.
        for name, row in self.targets.items():
            if row.get("unit_tests") is False and not any(
                    other.get("processor") == row.get("processor") and other.get("unit_tests") is not False
                    and other.get("runs") != "inspected" for other in self.targets.values()):
                found.append(f"target {name}: leaves out the unit tests (unit_tests = false), and no target"
                             f" for {row.get('processor')} runs them")
        for name, row in self.builds.items():
            check_fields("build", name, row, BUILD_FIELDS, BUILD_REQUIRED)
            if row.get("tests") is False and row.get("cache", {}).get("KESTRAVON_BUILD_TESTS") != "OFF":
                found.append(f"build {name}: runs no tests (tests = false), yet builds them"
                             " (its cache must set KESTRAVON_BUILD_TESTS = \"OFF\")")
            if isinstance(row.get("job"), str) and not re.fullmatch(NAME, row["job"]):
                found.append(f"build {name}: its job {row['job']!r} is no name of a job (lower-case words)")
            if name in self.targets:
                found.append(f"build {name}: also the name of a target")
        if len(self.targets) < 1:
            found.append("no target")
        for name, row in self.targets.items():
            if row.get("readme") and not row.get("suites"):
                found.append(f"target {name}: the README's target without the Debian suites it works on (suites)")
            for suite, version in row.get("suites", {}).items() if isinstance(row.get("suites"), dict) else ():
                if not re.fullmatch(NAME, suite) or isinstance(version, bool) or not isinstance(version, int):
                    found.append(f"target {name}: the suite {suite} = {version!r} is not a Debian suite's name"
                                 " with its version number")
        for role, conditions in ROLES.items():
            matching = [name for name, row in self.targets.items() if matches(name, row, conditions)]
            if len(matching) != 1:
                found.append(f"the {role} role ({conditions}) is played by {len(matching)} targets:"
                             f" {matching}, not by one")
        return found

    def processor(self, name):
        return self.processors[self.targets[name]["processor"]]

    def folder(self, name):
        row = self.targets.get(name, {})
        if name not in self.targets and name not in self.builds:
            refuse(f"targets.py: no target or build {name} in {TABLE}")
        return row.get("folder", f"build-{name}")

    def role(self, role):
        return next(name for name, row in self.targets.items() if matches(name, row, ROLES[role]))

    def zig_target(self, name):
        row, processor = self.targets[name], self.processor(name)
        if row["system"] == "Linux":
            # Debian's ABI suffix (gnueabihf) carried over to musl's (musleabihf).
            abi = processor["triple"].split("-gnu", 1)[1] if "-gnu" in processor["triple"] else ""
            return f"{processor['zig']}-linux-musl{abi}"
        if row["system"] == "Darwin":
            return f"{processor['zig']}-macos.{MACOS}"
        return f"{processor['zig']}-windows-gnu"

    def cache_variables(self, name):
        """What a target's configure preset sets: the processor's facts, and its build's options."""
        row, processor = self.targets[name], self.processor(name)
        # The toolchain files take the processor from its GNU triple; a build for this machine needs
        # none.
        cache = {"KESTRAVON_GNU_TRIPLE": processor["triple"]} if "toolchain" in row else {}
        if row["system"] == "Linux":
            cache.update(KESTRAVON_DEB_ARCH=row["processor"], KESTRAVON_QEMU=processor["qemu"],
                         KESTRAVON_QEMU_CPU=processor["qemu_cpu"])
        if row.get("package") in ("zip", "tarball"):
            cache["KESTRAVON_ARCHIVE_ARCH"] = processor["archive"]
        if row["compiler"] == "zig":
            cache["KESTRAVON_ZIG_TARGET"] = self.zig_target(name)
            if "zig_cpu" in processor:
                cache["KESTRAVON_ZIG_CPU"] = processor["zig_cpu"]
            if "arm_fp" in processor:
                cache["KESTRAVON_ARM_FP"] = processor["arm_fp"]
        if row.get("unit_tests") is False:
            cache["KESTRAVON_BUILD_UNIT_TESTS"] = "OFF"
        if row.get("benchmarks"):
            cache["KESTRAVON_BUILD_BENCHMARKS"] = "ON"
        return cache

    def checks(self, name):
        """The checks CI's job for a target runs, in order (.ci/target-job runs them)."""
        row = self.targets[name]
        found = ["readme-commands"] if row.get("readme") else ["workflow"]
        found += ["hardening", "toolchains"]
        if "package" in row:
            found += ["packages", "reproducible"]
        return found

    def description(self, name):
        row = self.targets[name]
        compiler = {"gcc": "GCC", "zig": "Zig (clang, libc++)"}[row["compiler"]]
        runs = {"natively": "tested natively", "qemu": f"tested under {self.processor(name)['qemu']}",
                "wine": "tested under Wine", "wine on qemu": "tested under arm64 Wine on qemu",
                "inspected": "inspected, not run"}[row["runs"]]
        return f"{row['system']} {row['processor']}, {row['c_library']}, {compiler}: {runs}"

    def presets(self):
        """CMakePresets.json, as a dictionary."""
        configure = [{"name": "base", "hidden": True, "binaryDir": "${sourceDir}/build-${presetName}",
                      "cacheVariables": {"CMAKE_BUILD_TYPE": "Release", "KESTRAVON_WERROR": "ON",
                                         "CMAKE_EXPORT_COMPILE_COMMANDS": "ON"}}]
        build, test, workflow, package = [], [], [], []
        test.append({"name": "base", "hidden": True, "output": {"outputOnFailure": True},
                     "execution": {"noTestsAction": "error", "timeout": 600, "jobs": 2}})

        def add(name, about, cache, *, folder=None, toolchain=None, tests=True, targets=None,
                environment=None, exclude_label=None, packaged=False):
            preset = {"name": name, "inherits": "base", "displayName": about}
            if folder:
                preset["binaryDir"] = "${sourceDir}/" + folder
            if toolchain:
                preset["toolchainFile"] = "${sourceDir}/" + toolchain
            preset["cacheVariables"] = cache
            configure.append(preset)
            build.append({"name": name, "configurePreset": name, **({"targets": targets} if targets else {})})
            steps = [{"type": "configure", "name": name}, {"type": "build", "name": name}]
            if tests:
                preset = {"name": name, "inherits": "base", "configurePreset": name}
                if environment:
                    preset["environment"] = environment
                if exclude_label:
                    preset["filter"] = {"exclude": {"label": exclude_label}}
                test.append(preset)
                steps.append({"type": "test", "name": name})
            if packaged:
                package.append({"name": name, "configurePreset": name})
                steps.append({"type": "package", "name": name})
            workflow.append({"name": name, "steps": steps})

        for name, row in self.targets.items():
            add(name, self.description(name), self.cache_variables(name), folder=row.get("folder"),
                toolchain=row.get("toolchain"), packaged="package" in row)
        for name, row in self.builds.items():
            add(name, row["about"], row["cache"], tests=row.get("tests", True), targets=row.get("build"),
                environment=row.get("test_environment"), exclude_label=row.get("test_exclude_label"))
        return {"version": 6, "cmakeMinimumRequired": {"major": 3, "minor": 25, "patch": 0},
                "configurePresets": configure, "buildPresets": build, "testPresets": test,
                "workflowPresets": workflow, "packagePresets": package}

    def ci_order(self):
        """Longest first: by how the tests run, emulated runs being the longest, with the README's
        target (its commands on a fresh Debian root) after the first."""
        def rank(name):
            row = self.targets[name]
            position = CI_ORDER.index(row["runs"])
            return (position > 0, not row.get("readme", False), position)
        return sorted(self.targets, key=rank)

    def suites(self, this_machine=None):
        """The Debian suites of the README's commands, the first being the one its target's job runs:
        this machine's own, where it is one of them."""
        suites = list(self.targets[self.role("readme")].get("suites", {}))
        if this_machine in suites:
            suites.remove(this_machine)
            suites.insert(0, this_machine)
        return suites

    def jobs(self, this_machine=None):
        """The variables of CI's job graph (.ci/jobs.mk), in make's syntax."""
        suites = self.suites(this_machine)
        lines = [f"TARGETS := {' '.join(self.ci_order())}",
                 f"ZIG_TARGETS := {' '.join(name for name in self.ci_order() if self.targets[name]['compiler'] == 'zig')}",
                 f"BUILD_JOBS := {' '.join(sorted({row['job'] for row in self.builds.values()}))}",
                 f"OTHER_SUITES := {' '.join(suites[1:])}"]
        lines += [f"{role.upper()}_TARGET := {self.role(role)}" for role in ROLES]
        return "\n".join(lines) + "\n"


def debian_suite():
    """This machine's Debian suite, from /etc/os-release, or None."""
    try:
        release = pathlib.Path("/etc/os-release").read_text()
    except OSError:
        return None
    found = re.search(r"^VERSION_CODENAME=\"?([a-z]+)\"?$", release, re.M)
    return found.group(1) if found else None


def refuse(message):
    print(message, file=sys.stderr)
    raise SystemExit(2)


def matches(name, row, conditions):
    for key, value in conditions.items():
        if key == "name":
            if name != value:
                return False
            continue
        found = row.get(key)
        if isinstance(value, bool) or isinstance(found, bool):
            if str(found).lower() != str(value).lower():
                return False
        elif not (found == value or (isinstance(found, list) and value in found)):
            return False
    return True


def load(root=ROOT):
    path = root / TABLE
    try:
        document = tomllib.loads(path.read_text())
    except (OSError, tomllib.TOMLDecodeError) as error:
        refuse(f"{TABLE}: cannot be read: {error}")
    return Table(document, root)


def to_json(value, indent=0, lead=0):
    """JSON indented by two, with every object or list that fits on its line of 100 characters
    written on one. lead: how much of the line stands before the value."""
    flat = json.dumps(value, ensure_ascii=False)
    if not isinstance(value, (dict, list)) or indent + lead + len(flat) <= 100:
        return flat
    inner = " " * (indent + 2)
    if isinstance(value, dict):
        items = [f"{inner}{json.dumps(key)}: {to_json(each, indent + 2, len(key) + 4)}"
                 for key, each in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
    items = [inner + to_json(each, indent + 2) for each in value]
    return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"


# The pages with tables written from the table (between "<!-- targets: NAME -->" and
# "<!-- targets: end -->"), and the tables.
PAGES = {"doc/platforms.md": ["targets", "processors"], "doc/releasing.md": ["hardening"],
         "CONTRIBUTING.md": ["builds"]}
SYSTEMS = {"Linux": "Linux", "Windows": "Windows", "Darwin": f"macOS {MACOS.split('.')[0]} or later"}
COMPILERS = {"gcc": "GCC, libstdc++", "zig": "Zig: clang, libc++"}


def page_table(table, name):
    def row(*cells):
        return "| " + " | ".join(cells) + " |\n"

    def tested(target):
        line = table.targets[target]
        processor = table.processor(target)
        what = "the built program's tests" if line.get("unit_tests") is False else "the whole suite"
        return {"natively": f"{what}, natively",
                "qemu": f"{what} under `{processor['qemu']}`",
                "wine": f"{what} under Wine",
                "wine on qemu": f"{what} under Debian's arm64 Wine on qemu, and inspected",
                "inspected": "built and inspected, not run"}[line["runs"]]

    if name == "targets":
        text = row("target: `cmake --workflow --preset` ...", "system", "processor", "toolchain",
                   "C library", "tested", "package, in `build-<target>/packages/`")
        text += "|---|---|---|---|---|---|---|\n"
        for target, line in table.targets.items():
            package = {"deb": "`kestravon-hub_<version>_{}.deb`".format(line["processor"]),
                       "zip": "`kestravon-hub-<version>-windows-{}.zip`",
                       "tarball": "`kestravon-hub-<version>-macos-{}.tar.gz`"}.get(line.get("package"), "none")
            package = package.format(table.processor(target).get("archive", ""))
            text += row(f"`{target}`", SYSTEMS[line["system"]], line["processor"], COMPILERS[line["compiler"]],
                        line["c_library"], tested(target), package)
        return text
    if name == "processors":
        text = row("Debian port", "GNU triple", "baseline", "its tests run on (qemu's `-cpu`)",
                   "Zig builds for (`-mcpu`)")
        text += "|---|---|---|---|---|\n"
        for key, processor in table.processors.items():
            text += row(key, f"`{processor['triple']}`", processor["baseline"], f"`{processor['qemu_cpu']}`",
                        f"`{processor['zig_cpu']}`" if "zig_cpu" in processor else "Zig's default")
        return text
    if name == "hardening":
        text = row("target", "RELRO", "PIE", "options its compiler lacks")
        text += "|---|---|---|---|\n"
        for target, line in table.targets.items():
            if line["system"] == "Linux":
                lacks = ", ".join(f"`{option}`" for option in line.get("lacks", [])) or "none"
                text += row(f"`{target}`", line["relro"], line["pie"], lacks)
        return text
    if name == "builds":
        text = row("command", "what it builds and checks")
        text += "|---|---|\n"
        for build, line in table.builds.items():
            text += row(f"`cmake --workflow --preset {build}`", line["about"])
        return text
    refuse(f"targets.py: no table {name} to write into a page")


def written(table, root=ROOT):
    """{path: text} for every file the table writes: CMakePresets.json and the pages whose platform
    tables it makes (between "<!-- targets: NAME -->" and "<!-- targets: end -->")."""
    files = {"CMakePresets.json": to_json(table.presets()) + "\n"}
    marker = re.compile(r"^(<!-- targets: ([a-z-]+) -->\n).*?^(<!-- targets: end -->)$", re.S | re.M)
    for path, names in PAGES.items():
        text = (root / path).read_text()
        found = [match.group(2) for match in marker.finditer(text)]
        if sorted(found) != sorted(names):
            refuse(f"targets.py: {path} has the tables {found} between '<!-- targets: NAME -->' and"
                   f" '<!-- targets: end -->' lines, not {names}")
        files[path] = marker.sub(lambda match: match.group(1) + page_table(table, match.group(2)) + match.group(3),
                                 text)
    return files


def main(arguments):
    if not arguments:
        raise SystemExit(__doc__)
    table = load()
    command, rest = arguments[0], arguments[1:]
    if command == "list":
        names = table.ci_order() if rest[:1] == ["--ci-order"] else list(table.targets)
        conditions = dict(condition.partition("=")[::2] for condition in rest if condition != "--ci-order")
        print("\n".join(name for name in names if matches(name, table.targets[name], conditions)))
    elif command == "role" and len(rest) == 1 and rest[0] in ROLES:
        print(table.role(rest[0]))
    elif command == "get" and len(rest) == 2:
        name, field = rest
        if name not in table.targets:
            print(f"targets.py: no target {name} in {TABLE}", file=sys.stderr)
            return 2
        row = table.targets[name]
        if field.startswith("processor."):
            row, field = table.processor(name), field.removeprefix("processor.")
            known = PROCESSOR_FIELDS
        else:
            known = TARGET_FIELDS
        if field not in known:
            print(f"targets.py: no field {field}", file=sys.stderr)
            return 2
        value = row.get(field, "")
        print(" ".join(value) if isinstance(value, list) else str(value).lower() if isinstance(value, bool) else value)
    elif command == "folder" and len(rest) == 1:
        print(table.folder(rest[0]))
    elif command == "checks" and len(rest) == 1 and rest[0] in table.targets:
        print("\n".join(table.checks(rest[0])))
    elif command == "cmake-args" and len(rest) == 1 and rest[0] in table.targets:
        print("\n".join(f"-D{key}={value}" for key, value in table.cache_variables(rest[0]).items()))
    elif command == "jobs" and not rest:
        print(table.jobs(debian_suite()), end="")
    elif command == "builds" and len(rest) == 1:
        print("\n".join(name for name, row in table.builds.items() if row["job"] == rest[0]))
    elif command == "suites" and not rest:
        print("\n".join(table.suites(debian_suite())))
    elif command == "write" and rest in ([], ["--check"]):
        stale = []
        for path, text in written(table).items():
            current = (ROOT / path).read_text() if (ROOT / path).exists() else None
            if current != text:
                stale.append(path)
                if not rest:
                    (ROOT / path).write_text(text)
        if rest and stale:
            for path in stale:
                print(f"targets.py: {path} is not what {TABLE} makes of it: run tools/targets.py write",
                      file=sys.stderr)
            return 1
        print(f"{'checked' if rest else 'wrote'}: {', '.join(stale) or 'no change'}")
    else:
        raise SystemExit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
