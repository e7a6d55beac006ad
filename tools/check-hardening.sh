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
#   - every build: each of the project's own sources was compiled with -fstack-protector-strong
#     and with each further option of cmake/hardening.cmake that the compiler took for the target
#     (-ftrivial-auto-var-init=zero, -fstrict-flex-arrays=3, -fno-delete-null-pointer-checks,
#     -fno-strict-overflow, and on Linux -fstack-clash-protection).
# Run after the workflows whose presets it names; a missing build folder or package fails.
#   tools/check-hardening.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { printf 'check-hardening: %s\n' "$*" >&2; exit 1; }
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program a preset's package holds, unpacked into $work (nothing for a preset with no package).
shipped_program() {  # $1: preset
  local preset=$1 package
  package=$(package_of "$preset")
  [ -n "$package" ] || return 0
  [ -f "$package" ] || fail "no $package: run cmake --workflow --preset $preset first"
  program_in_package "$package" >"$work/$preset"
  echo "$work/$preset"
}

# preset, build folder, and what checksec must say about RELRO and PIE. A static program that is
# not position-independent has no dynamic section, so no BIND_NOW for checksec to see: its RELRO
# can only read as partial.
linux=(
  "default build Full|PIE enabled"
  "linux-arm64 build-linux-arm64 Full|PIE enabled"
  "linux-armhf build-linux-armhf Partial|No PIE"
  "linux-riscv64 build-linux-riscv64 Partial|No PIE"
  "linux-x64-musl build-linux-x64-musl Full|PIE enabled"
  "linux-arm64-musl build-linux-arm64-musl Full|PIE enabled"
  "linux-armhf-musl build-linux-armhf-musl Full|PIE enabled"
  "linux-riscv64-musl build-linux-riscv64-musl Full|PIE enabled"
)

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

# The options that a preset's compiler is known not to offer for its target; hardening.cmake
# probes for each before it uses it. Any other option must have been taken: a probe that stops
# accepting one fails the check rather than quietly leaving the option out of the build and of
# this check together.
known_not_offered() {  # $1: preset
  case "$1" in
    # Debian 12's GCC 12, native, cross and MinGW-w64: -fstrict-flex-arrays came with GCC 13.
    default | linux-arm64 | linux-armhf | linux-riscv64 | windows-x64) echo "-fstrict-flex-arrays=3" ;;
    # clang offers no stack-clash protection for 32-bit ARM.
    linux-armhf-musl) echo "-fstack-clash-protection" ;;
  esac
}

# Of the options given, the ones that hardening.cmake found this build's compiler to take, and a
# line on standard error for each it did not; fails for one that it should have taken.
options_taken() {  # $1: preset; $2...: options
  local preset=$1 folder=build-$1 option name
  [ "$preset" = default ] && folder=build
  shift
  for option in -ftrivial-auto-var-init=zero -fstrict-flex-arrays=3 -fno-delete-null-pointer-checks \
                -fno-strict-overflow "$@"; do
    name=KESTRAVON_HAS$(printf '%s' "$option" | tr -c 'A-Za-z0-9' '_')
    [ "$option" = -fstack-clash-protection ] && name=KESTRAVON_HAS_STACK_CLASH_PROTECTION
    if grep -q "^$name:INTERNAL=1\$" "$folder/CMakeCache.txt"; then
      printf '%s\n' "$option"
    elif [[ " $(known_not_offered "$preset") " == *" $option "* ]]; then
      echo "  no $option: this compiler does not offer it for this target" >&2
    else
      fail "$preset: the build left out $option, which its compiler should take (see its CMakeCache.txt, $name)"
    fi
  done
}

for row in "${linux[@]}"; do
  read -r preset folder expected <<<"$row"
  relro_expected="${expected%%|*} RELRO"
  pie=${expected#*|}
  built=$folder/kestravon-hub
  [ -f "$built" ] || fail "no $built: run cmake --workflow --preset $preset first"
  program=$(shipped_program "$preset")
  if [ -n "$program" ]; then
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$folder/CMakeCache.txt")
    cp "$built" "$work/stripped" && "$strip" "$work/stripped"
    cmp -s "$work/stripped" "$program" ||
      fail "$preset: the packaged program is not $built stripped with $strip"
    echo "$preset: the packaged program is $built stripped"
  else
    program=$built
  fi
  report=$(checksec --format=csv --file="$program")
  echo "$preset: $report"
  IFS=, read -r relro _ nx pie_found _ <<<"$report"
  [ "$relro" = "$relro_expected" ] || fail "$program: $relro, expected $relro_expected"
  [ "$nx" = "NX enabled" ] || fail "$program: $nx"
  [ "$pie_found" = "$pie" ] || fail "$program: $pie_found, expected $pie"
  canary=$(checksec --format=csv --file="$built" | cut -d, -f2)
  [ "$canary" = "Canary found" ] || fail "$built: $canary"
  # checksec only looks for __stack_chk_fail among the symbols, which a static C library brings
  # whether or not our code has the protector: our own functions must call it.
  project_canary_checks "$built"
  [ "$preset" = linux-x64-musl ] && canary_functions "$built"
  branch_protection "$program" "$built"
  taken=$(options_taken "$preset" -fstack-clash-protection)
  own_sources_hardened "$folder" -fstack-protector-strong $taken
done

for preset in windows-x64 windows-arm64; do
  folder=build-$preset
  built=$folder/kestravon-hub.exe
  [ -f "$built" ] || fail "no $built: run cmake --workflow --preset $preset first"
  program=$(shipped_program "$preset")
  cmp -s "$built" "$program" || fail "$preset: the zip's program is not $built"
  processor=$([ "$preset" = windows-arm64 ] && echo aarch64 || echo x86_64)
  stamp=()
  [ "$preset" = windows-x64 ] && stamp=(--zero-time-stamp)
  tests/examine_program.py --system Windows --processor "$processor" --hardened "${stamp[@]}" "$program"
  taken=$(options_taken "$preset")
  own_sources_hardened "$folder" -fstack-protector-strong $taken
done

for preset in macos-arm64 macos-x64; do
  program=$(shipped_program "$preset")
  cmp -s "build-$preset/kestravon-hub" "$program" || fail "$preset: the tarball's program is not build-$preset/kestravon-hub"
  taken=$(options_taken "$preset")
  own_sources_hardened "build-$preset" -fstack-protector-strong $taken
done
echo "every program carries its protections"
