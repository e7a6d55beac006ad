#!/usr/bin/env bash
# Checks that a target's Release program carries the protections cmake/hardening.cmake asks for, on
# the program as its package holds it where there is a package, and prints what it has:
#   - Linux (glibc and musl): checksec must find the RELRO and PIE the target's row in the table
#     says (tools/targets.py) and NX. The stack canary is found through the symbols, which a .deb's
#     program no longer has: it is looked for in the build folder's program, and the packaged one
#     must be that program stripped, byte for byte; the project's own functions must check their
#     canary, and where the processor's row says how the canary is read and the C library is built
#     without the stack protector (musl), every function that reads it must be the project's;
#   - Linux, where the build took a branch protection (-fcf-protection, -mbranch-protection): its
#     marks in the code and no property note that would enforce them (see branch_protection below);
#   - Windows: ASLR with high entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA) and NX_COMPAT; the GCC
#     program has no time stamp (Zig's linker writes a hash of the program there, which
#     tools/check-reproducible.sh shows to be the same every build). A zip's program, and a macOS
#     tarball's, must be the build folder's one, byte for byte: the suite ran that;
#   - every build: each of the project's own sources was compiled with every option that
#     cmake/hardening.cmake asked for and the compiler took (the build folder's
#     hardening-options.txt records each), and the compiler took every option it probed for but
#     those the target's row says it lacks.
# Run after the target's workflow; a missing build folder or package fails.
#   tools/check-hardening.sh TARGET
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { printf 'check-hardening: %s\n' "$*" >&2; exit 1; }
[ $# -eq 1 ] || { echo "usage: tools/check-hardening.sh TARGET" >&2; exit 2; }
target=$1
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

own_sources_hardened() {  # $1: build folder; $2...: options every source of ours must have
  local folder=$1
  shift
  python3 - "$folder/compile_commands.json" "$root/src/" "$@" <<'PYTHON'
import json, shlex, sys
commands, prefix, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
if not wanted:
    sys.exit("no option was recorded as taken")
ours = [entry for entry in json.load(open(commands)) if entry["file"].startswith(prefix)]
if not ours:
    sys.exit(f"{commands}: none of the project's sources")
for entry in ours:
    arguments = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    missing = [option for option in wanted if option not in arguments]
    if missing:
        sys.exit(f"{entry['file']} was compiled without {' '.join(missing)}")
print(f"  all {len(ours)} of the project's sources compiled with {' '.join(wanted)}")
PYTHON
}

# The disassembly of a program with its symbols, by GNU's objdump for the processor, which names the
# target of every call.
disassembly() {  # $1: the program with its symbols
  local triple
  triple=$(targets get "$target" processor.triple)
  "$triple-objdump" -d --no-show-raw-insn "$1" >"$work/disassembly"
  [ -s "$work/disassembly" ] || fail "$1: $triple-objdump disassembled nothing"
}

# What the branch protections amount to (doc/releasing.md#hardening): the project's code has the
# marks (x86-64: endbr64 at its functions; arm64: return addresses signed with paciasp, and BTI
# landing pads), but the program has no property note that would have the kernel enforce IBT, a
# shadow stack or BTI, because the C library and runtime objects it is linked with are not marked.
# Fails when either changes, so that the page is corrected.
branch_protection() {  # $1: the program as shipped; $2: the options the build took, one a line
  local program=$1 mark marks notes enforced
  case "$2" in
    *-fcf-protection=full*) mark='endbr64' ;;
    *-mbranch-protection=standard*) mark='paciasp|hint[[:space:]]+#0x19|hint[[:space:]]+#25' ;;
    *) return 0 ;;
  esac
  # In the project's own functions: the C library's may carry the marks whether or not ours do.
  marks=$(awk -v mark="^[[:space:]]*[0-9a-f]+:[[:space:]]+($mark)([[:space:]]|$)" '
    /^[0-9a-f]+ <.*>:$/ { ours = index($2, "kestravon") > 0 }
    ours && $0 ~ mark { count++ }
    END { print count + 0 }' "$work/disassembly")
  [ "$marks" -gt 0 ] ||
    fail "$program: the build took a branch protection, and the project's code has no mark of it ($mark)"
  notes=$(readelf -n "$program")
  enforced=$(grep -E 'IBT|SHSTK|BTI|PAC' <<<"$notes" || true)
  [ -z "$enforced" ] || fail "$program has a property note that enforces $enforced: say so in doc/releasing.md"
  echo "  $marks branch-protection marks in the project's code; no property note enforces them"
}

# Which functions read the stack canary, as the processor's row says it is read: the project's, and
# the C++ library's templates instantiated for its types, whose names hold "kestravon"; none of the C
# library's or the runtimes', which are built without the stack protector.
canary_functions() {  # $1: the program; $2: how the canary is read
  local count
  awk -v read="$2" '/^[0-9a-f]+ <.*>:$/ { name = $2 } index($0, read) { print name }' \
    "$work/disassembly" | sort -u >"$work/canary"
  [ -s "$work/canary" ] || fail "$1: no function reads the stack canary ($2)"
  if grep -v kestravon "$work/canary"; then
    fail "$1: functions above, not the project's, have a stack canary: say so in doc/releasing.md"
  fi
  count=$(wc -l <"$work/canary")
  echo "  stack canary in $count functions, each the project's"
}

# The project's functions that check their stack canary: each calls __stack_chk_fail when it finds
# the canary overwritten, on every processor.
project_canary_checks() {  # $1: the program
  local checking
  checking=$(awk '/^[0-9a-f]+ <[^.].*>:$/ { name = $2 } /<__stack_chk_fail(_local)?(@plt)?>/ { print name }' \
    "$work/disassembly" | sort -u | grep -c kestravon || true)
  [ "$checking" -gt 0 ] || fail "$1: none of the project's functions checks a stack canary"
  echo "  $checking of the project's functions check their stack canary"
}

# The options that cmake/hardening.cmake gave every compile of the target's build, from the record
# it wrote, one a line. One that the compiler did not take for the target must be one its row says it
# lacks: a probe that stops accepting an option fails the check rather than quietly leaving the
# option out of the build and of this check together. A row that names an option the compiler took
# is wrong.
options_taken() {  # $1: its build folder
  local record=$1/hardening-options.txt lacks kind option
  [ -f "$record" ] || fail "$target: no $record: its build has no protections (not a hardened Release build?)"
  lacks=$(targets get "$target" lacks)
  lacks=" $lacks "
  while read -r kind option; do
    case "$kind" in
      taken)
        [[ "$lacks" != *" $option "* ]] ||
          fail "$target: its row in the table says its compiler lacks $option, which the build took"
        printf '%s\n' "$option" ;;
      not-offered)
        [[ "$lacks" == *" $option "* ]] ||
          fail "$target: the build left out $option, which its compiler should take (its row lacks no such option)"
        echo "  no $option: this compiler does not offer it for this target" >&2 ;;
      *) fail "$record: a line that is neither taken nor not-offered: $kind $option" ;;
    esac
  done <"$record"
  # Every option the row says the compiler lacks was asked for, and not offered: a probe taken out
  # of cmake/hardening.cmake would otherwise leave the option out unseen.
  for option in $lacks; do
    grep -qxF "not-offered $option" "$record" ||
      fail "$target: its row says its compiler lacks $option, which the build never asked for"
  done
}

folder=$(build_folder "$target")
system=$(targets get "$target" system)
built=$folder/kestravon-hub
[ "$system" = Windows ] && built=$folder/kestravon-hub.exe
[ -f "$built" ] || fail "no $built: run cmake --workflow --preset $target first"
package=$(package_of "$target")
program=$built
if [ -n "$package" ]; then
  [ -f "$package" ] || fail "no $package: run cmake --workflow --preset $target first"
  program_in_package "$package" >"$work/shipped"
  program=$work/shipped
fi
taken=$(options_taken "$folder")
case "$system" in
  Linux)
    if [ -n "$package" ]; then
      strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$folder/CMakeCache.txt")
      [ -n "$strip" ] || fail "$folder/CMakeCache.txt names no CMAKE_STRIP"
      cp "$built" "$work/stripped" && "$strip" "$work/stripped"
      cmp -s "$work/stripped" "$program" ||
        fail "$target: the packaged program is not $built stripped with $strip"
      echo "$target: the packaged program is $built stripped"
    fi
    relro_expected=$(targets get "$target" relro)
    pie=$(targets get "$target" pie)
    report=$(checksec --format=csv --file="$program")
    echo "$target: $report"
    IFS=, read -r relro _ nx pie_found _ <<<"$report"
    [ "$relro" = "$relro_expected RELRO" ] || fail "$program: $relro, expected $relro_expected RELRO"
    [ "$nx" = "NX enabled" ] || fail "$program: $nx"
    [ "$pie_found" = "$pie" ] || fail "$program: $pie_found, expected $pie"
    canary_report=$(checksec --format=csv --file="$built")
    canary=$(cut -d, -f2 <<<"$canary_report")
    [ "$canary" = "Canary found" ] || fail "$built: $canary"
    disassembly "$built"
    # checksec only looks for __stack_chk_fail among the symbols, which a static C library brings
    # whether or not our code has the protector: our own functions must call it.
    project_canary_checks "$built"
    # musl is built without the stack protector, glibc with it: only with musl can every function
    # that reads the canary be the project's.
    canary_read=$(targets get "$target" processor.canary)
    c_library=$(targets get "$target" c_library)
    if [ -n "$canary_read" ] && [ "$c_library" = musl ]; then
      canary_functions "$built" "$canary_read"
    fi
    branch_protection "$program" "$taken" ;;
  Windows)
    cmp -s "$built" "$program" || fail "$target: the zip's program is not $built"
    stamp=()
    # GCC's linker leaves the time stamp out; Zig's writes a hash of the program there.
    compiler=$(targets get "$target" compiler)
    [ "$compiler" = gcc ] && stamp=(--zero-time-stamp)
    triple=$(targets get "$target" processor.triple)
    tests/examine_program.py --system Windows --processor "${triple%%-*}" --hardened "${stamp[@]}" "$program" ;;
  Darwin)
    cmp -s "$built" "$program" || fail "$target: the tarball's program is not $built" ;;
  *) fail "$target: no check for the system $system" ;;
esac
# shellcheck disable=SC2086  # the options are words
own_sources_hardened "$folder" $taken
echo "$target: its program carries its protections"
