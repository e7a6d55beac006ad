#!/usr/bin/env bash
# Checks that each Release program carries the protections cmake/hardening.cmake asks for, on the
# program as its package holds it where there is a package, and prints what each has:
#   - Linux (glibc and musl): checksec must find Full RELRO, NX and PIE; only the glibc armhf and
#     riscv64 programs are static without PIE (Debian's glibc has no rcrt1.o there), and so show
#     partial RELRO. The stack canary is found through the symbols, which the .debs' programs no
#     longer have: it is looked for in the build folder's program, and the packaged one must be
#     that program stripped, byte for byte;
#   - Windows: ASLR with high entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA) and NX_COMPAT; the GCC
#     program has no time stamp (Zig's linker writes a hash of the program there, which
#     tools/check-reproducible.sh shows to be the same every build). The zips' programs, and the
#     macOS tarballs', must be the build folders' ones, byte for byte: the suites ran those;
#   - Linux on x86-64 and arm64: branch-protection marks in the code and no property note that
#     would enforce them (see branch_protection below);
#   - every build: each of the project's own sources was compiled with every option that
#     cmake/hardening.cmake asked for and the compiler took (the build folder's
#     hardening-options.txt records each), and the compiler took every option it probed for but
#     those the target's row in the table says it lacks (tools/targets.py).
# Goes over every target of the table, after their workflows; a missing build folder or package
# fails, and so does a target of the table left unchecked.
#   tools/check-hardening.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { printf 'check-hardening: %s\n' "$*" >&2; exit 1; }
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program a target's package holds, unpacked into $work (nothing for a target with no package).
shipped_program() {  # $1: target
  local target=$1 package
  package=$(package_of "$target")
  [ -n "$package" ] || return 0
  [ -f "$package" ] || fail "no $package: run cmake --workflow --preset $target first"
  program_in_package "$package" >"$work/$target"
  echo "$work/$target"
}

own_sources_hardened() {  # $1: build folder; $2...: options every source of ours must have
  local folder=$1
  shift
  python3 - "$folder/compile_commands.json" "$root/src/" "$@" <<'PYTHON'
import json, shlex, sys
commands, prefix, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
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

# What the branch protections amount to (doc/releasing.md#hardening): the project's code has the
# marks (x86-64: endbr64 at its functions; arm64: return addresses signed with paciasp, and BTI
# landing pads), but the program has no property note that would have the kernel enforce IBT, a
# shadow stack or BTI, because the C library and runtime objects it is linked with are not marked.
# Fails when either changes, so that the table is corrected.
branch_protection() {  # $1: the program as shipped; $2: the same program with its symbols
  local program=$1 built=$2 machine marks
  machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
  case "$machine" in
    *X86-64*) marks=$(llvm-objdump -d --no-show-raw-insn "$built" | grep -c 'endbr64' || true) ;;
    *AArch64*) marks=$(llvm-objdump -d --no-show-raw-insn "$built" | grep -Ec $'\t(paciasp|hint\t#25)$' || true) ;;
    *) return 0 ;;
  esac
  [ "$marks" -gt 0 ] || fail "$built: no endbr64 or paciasp in its code"
  if readelf -n "$program" | grep -Eq 'IBT|SHSTK|BTI|PAC'; then
    fail "$program has a property note that enforces $(readelf -n "$program" | grep -E 'IBT|SHSTK|BTI|PAC'): say so in doc/releasing.md"
  fi
  echo "  $marks branch-protection marks in its code; no property note enforces them"
}

# Which functions set up a stack canary (x86-64: read it from %fs:40): the project's, and the C++
# library's templates instantiated for its types, whose names hold "kestravon"; none of the C
# library's or the runtimes', which are built without the stack protector.
canary_functions() {  # $1: the program with its symbols
  llvm-objdump -d --no-show-raw-insn "$1" |
    awk '/^[0-9a-f]+ <.*>:$/ { name = $2 } /%fs:40/ { print name }' | sort -u >"$work/canary"
  [ -s "$work/canary" ] || fail "$1: no function reads the stack canary"
  if grep -v kestravon "$work/canary"; then
    fail "$1: functions above, not the project's, have a stack canary: say so in doc/releasing.md"
  fi
  echo "  stack canary in $(wc -l <"$work/canary") functions, each the project's"
}

# The project's functions that check their stack canary: each calls __stack_chk_fail when it finds
# the canary overwritten, on every processor.
project_canary_checks() {  # $1: the program with its symbols
  local checking objdump=(llvm-objdump -d --no-show-raw-insn)
  # A RISC-V call is a pair of instructions whose target only GNU's objdump works out and names.
  case "$(file -b "$1")" in *RISC-V*) objdump=(riscv64-linux-gnu-objdump -d) ;; esac
  checking=$("${objdump[@]}" "$1" |
    awk '/^[0-9a-f]+ <[^.].*>:$/ { name = $2 } /<__stack_chk_fail(_local)?(@plt)?>/ { print name }' |
    sort -u | grep -c kestravon || true)
  [ "$checking" -gt 0 ] || fail "$1: none of the project's functions checks a stack canary"
  echo "  $checking of the project's functions check their stack canary"
}

# The options that cmake/hardening.cmake gave every compile of a target's build, from the record
# it wrote. One that the compiler did not take for the target must be one its row says it lacks: a
# probe that stops accepting an option fails the check rather than quietly leaving the option out
# of the build and of this check together. A row that names an option the compiler took is wrong.
options_taken() {  # $1: target; $2: its build folder
  local target=$1 record=$2/hardening-options.txt lacks kind option
  [ -f "$record" ] || fail "$target: no $record: its build has no protections (not a hardened Release build?)"
  lacks=" $(targets get "$target" lacks) "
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
}

checked=()
for target in $(targets list check=hardening); do
  folder=$(build_folder "$target")
  system=$(targets get "$target" system)
  built=$folder/kestravon-hub
  [ "$system" = Windows ] && built=$folder/kestravon-hub.exe
  [ -f "$built" ] || fail "no $built: run cmake --workflow --preset $target first"
  program=$(shipped_program "$target")
  case "$system" in
    Linux)
      if [ -n "$program" ]; then
        strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$folder/CMakeCache.txt")
        cp "$built" "$work/stripped" && "$strip" "$work/stripped"
        cmp -s "$work/stripped" "$program" ||
          fail "$target: the packaged program is not $built stripped with $strip"
        echo "$target: the packaged program is $built stripped"
      else
        program=$built
      fi
      relro_expected="$(targets get "$target" relro) RELRO"
      pie=$(targets get "$target" pie)
      report=$(checksec --format=csv --file="$program")
      echo "$target: $report"
      IFS=, read -r relro _ nx pie_found _ <<<"$report"
      [ "$relro" = "$relro_expected" ] || fail "$program: $relro, expected $relro_expected"
      [ "$nx" = "NX enabled" ] || fail "$program: $nx"
      [ "$pie_found" = "$pie" ] || fail "$program: $pie_found, expected $pie"
      canary=$(checksec --format=csv --file="$built" | cut -d, -f2)
      [ "$canary" = "Canary found" ] || fail "$built: $canary"
      # checksec only looks for __stack_chk_fail among the symbols, which a static C library
      # brings whether or not our code has the protector: our own functions must call it.
      project_canary_checks "$built"
      # musl is built without the stack protector, glibc with it: only with musl can every
      # function that reads the canary be the project's.
      if [ "$(targets get "$target" processor)" = x86_64 ] && [ "$(targets get "$target" c_library)" = musl ]; then
        canary_functions "$built"
      fi
      branch_protection "$program" "$built" ;;
    Windows)
      cmp -s "$built" "$program" || fail "$target: the zip's program is not $built"
      stamp=()
      # GCC's linker leaves the time stamp out; Zig's writes a hash of the program there.
      [ "$(targets get "$target" compiler)" = gcc ] && stamp=(--zero-time-stamp)
      tests/examine_program.py --system Windows --processor "$(targets get "$target" processor)" \
        --hardened "${stamp[@]}" "$program" ;;
    Darwin)
      cmp -s "$built" "$program" || fail "$target: the tarball's program is not $built" ;;
  esac
  taken=$(options_taken "$target" "$folder")
  # shellcheck disable=SC2086  # the options are words
  own_sources_hardened "$folder" $taken
  checked+=("$target")
done
targets covered hardening "${checked[@]}"
echo "every program carries its protections"
