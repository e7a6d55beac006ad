#!/usr/bin/env bash
# Checks that each Release program the workflows built carries the protections cmake/hardening.cmake
# asks for, and prints what each has:
#   - Linux (glibc and musl): checksec must find Full RELRO, a stack canary, NX and PIE; only the
#     glibc armhf and riscv64 programs are static without PIE (Debian's glibc has no rcrt1.o there),
#     and so show partial RELRO;
#   - Windows: ASLR with high entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA) and NX_COMPAT; the GCC
#     program has no time stamp (Zig's linker writes a hash of the program there, which
#     tools/check-reproducible.sh shows to be the same every build);
#   - every build: each of the project's own sources was compiled with -fstack-protector-strong,
#     and each Linux one also with -fstack-clash-protection where the compiler has it.
# Run after the workflows whose presets it names; a preset whose build folder is missing fails.
#   tools/check-hardening.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fail() { printf 'check-hardening: %s\n' "$*" >&2; exit 1; }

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

for row in "${linux[@]}"; do
  read -r preset folder expected <<<"$row"
  relro_expected="${expected%%|*} RELRO"
  pie=${expected#*|}
  program=$folder/kestravon-hub
  [ -f "$program" ] || fail "no $program: run cmake --workflow --preset $preset first"
  report=$(checksec --format=csv --file="$program")
  echo "$preset: $report"
  IFS=, read -r relro canary nx pie_found _ <<<"$report"
  [ "$relro" = "$relro_expected" ] || fail "$program: $relro, expected $relro_expected"
  [ "$canary" = "Canary found" ] || fail "$program: $canary"
  [ "$nx" = "NX enabled" ] || fail "$program: $nx"
  [ "$pie_found" = "$pie" ] || fail "$program: $pie_found, expected $pie"
  wanted=(-fstack-protector-strong)
  if grep -q "KESTRAVON_HAS_STACK_CLASH_PROTECTION:INTERNAL=1" "$folder/CMakeCache.txt"; then
    wanted+=(-fstack-clash-protection)
  else
    echo "  no -fstack-clash-protection: this compiler does not offer it for this processor"
  fi
  own_sources_hardened "$folder" "${wanted[@]}"
done

for preset in windows-x64 windows-arm64; do
  folder=build-$preset
  program=$folder/kestravon-hub.exe
  [ -f "$program" ] || fail "no $program: run cmake --workflow --preset $preset first"
  processor=$([ "$preset" = windows-arm64 ] && echo aarch64 || echo x86_64)
  stamp=()
  [ "$preset" = windows-x64 ] && stamp=(--zero-time-stamp)
  tests/examine_program.py --system Windows --processor "$processor" --hardened "${stamp[@]}" "$program"
  own_sources_hardened "$folder" -fstack-protector-strong
done

for preset in macos-arm64 macos-x64; do
  own_sources_hardened "build-$preset" -fstack-protector-strong
done
echo "every program carries its protections"
