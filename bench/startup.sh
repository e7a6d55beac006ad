#!/usr/bin/env bash
# Start-up cost of kestravon-hub against the floor: a static C program that writes the same three
# lines with three write calls (bench/floor.c), built with the same protections as the program
# (cmake/hardening.cmake: static-pie, stack protector, and the rest). Builds both, measures both in
# this one run, and prints a table in Markdown (bench/record.sh writes it into doc/benchmarks.md);
# then a second table, of what the protections cost: the floor and the program each built with and
# without them; then a third, of the program users install, the one the amd64 .deb holds (musl,
# built by Zig; its target's workflow makes the .deb), against the floor built with
# Zig's musl and the program's protections, with a line under it on that program built with only
# the floor's work (bench/floor_in_program.cpp, in build-startup-in-program/).
#   bench/startup.sh [--check] [RUNS]
#   bench/startup.sh --quick
# --check exits 1 when a figure misses its target (for the .deb's program: wall time at most
# 1.05 times its floor's, instructions at most 4.0 times, at most 2 system calls more). RUNS (default 200, at least 20) is the number
# of alternated timed starts of each program. --quick runs every step once or a few times, to
# show that the script works, not to measure. kestravon-hub is the bench preset's Release build
# (the program as README's run command builds it); the one without protections is built in a
# folder of its own: build-startup-plain/. Needs the bench and zig set-up groups, and the .deb that
# the workflow of its target makes (the table's one whose .deb this machine runs natively).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=no
quick=no
memory_runs=10
case "${1:-}" in
  --check) check=yes && shift ;;
  --quick) quick=yes && memory_runs=1 && shift ;;
esac
runs=${1:-200}
[ "$quick" = yes ] && runs=3
[ "$runs" -ge 20 ] || [ "$quick" = yes ] || { echo "startup.sh: at least 20 runs" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target kestravon-hub >/dev/null)
cmake -S "$root" -B "$root/build-startup-plain" -DCMAKE_BUILD_TYPE=Release -DKESTRAVON_BUILD_TESTS=OFF \
  -DKESTRAVON_HARDEN=OFF >/dev/null
cmake --build "$root/build-startup-plain" --target kestravon-hub >/dev/null
hub=$root/build-bench/kestravon-hub
hub_plain=$root/build-startup-plain/kestravon-hub
# The floor with the program's protections (x86-64 with glibc), and without.
gcc -O2 -static-pie -fPIE -fstack-protector-strong -fstack-clash-protection -fcf-protection=full \
  -D_FORTIFY_SOURCE=3 -Wl,-z,relro,-z,now,-z,noexecstack -o "$work/floor" "$root/bench/floor.c"
gcc -O2 -static -o "$work/floor-plain" "$root/bench/floor.c"
gcc -O2 -o "$work/alternate" "$root/bench/alternate.c"
floor=$work/floor
floor_plain=$work/floor-plain
valgrind=$(command -v valgrind)
# The program of the amd64 .deb, and its floor (bench/musl-floor.sh).
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
deb_target=$(targets one package=deb runs=natively)
deb=$(package_of "$deb_target")
[ -f "$deb" ] || { echo "startup.sh: no $deb: run cmake --workflow --preset $deb_target first" >&2; exit 2; }
program_in_package "$deb" >"$work/shipped"
chmod 755 "$work/shipped"
shipped=$work/shipped
"$root/bench/musl-floor.sh" "$work/floor-musl"
floor_musl=$work/floor-musl
# The .deb's program with the floor's work in place of its run (bench/floor_in_program.cpp), built
# by the .deb's target in a folder of its own and stripped as the .deb's program is.
cmake --preset "$deb_target" -B "$root/build-startup-in-program" -DKESTRAVON_BUILD_TESTS=OFF \
  -DKESTRAVON_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$root/build-startup-in-program" --target kestravon_floor_in_program >/dev/null
llvm-strip -o "$work/floor-in-program" "$root/build-startup-in-program/bench/kestravon_floor_in_program"
floor_in_program=$work/floor-in-program

for each in "$floor" "$hub" "$floor_musl" "$shipped" "$floor_in_program"; do
  "$each" >"$work/out"
  cmp -s "$work/out" "$root/tests/expected_report.txt" || { echo "startup.sh: $each prints another report" >&2; exit 1; }
done
# shellcheck source=bench/measured.sh
. "$root/bench/measured.sh"
measured "$hub"
measured "$hub_plain"
measured "$floor" startup:floor
measured "$floor_plain" startup:floor-plain
measured "$work/alternate" startup:alternate
measured "$floor_musl" startup:floor-musl
measured "$shipped" startup:shipped-program
measured "$floor_in_program" startup:floor-in-program

# callgrind counts instructions exactly: the same figure on every run. Its closing count is its
# sign of a whole run.
callgrind_count() {  # COMMAND...: a callgrind run, perhaps behind env -i
  local count
  count=$("$@" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  [ -n "$count" ] || { echo "startup.sh: callgrind did not finish: $*" >&2; exit 2; }
  echo "$count"
}
instructions() { callgrind_count "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1"; }
# The same with no environment at all, which startup reads through.
bare_instructions() {
  callgrind_count env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1"
}
least_of_runs() {  # FORMAT PROGRAM: /usr/bin/time's figure, the least of ten runs (noise only adds)
  local least=
  for ((run = 0; run < memory_runs; run++)); do
    local figure
    figure=$( { /usr/bin/time -f "$1" "$2" >/dev/null; } 2>&1)
    if [ -z "$least" ] || [ "$figure" -lt "$least" ]; then least=$figure; fi
  done
  echo "$least"
}
peak_rss_kib() { least_of_runs %M "$1"; }
page_faults() { least_of_runs %R "$1"; }  # minor faults: pages the start touches
syscalls() {  # one name per line, in order
  local trace
  trace=$(mktemp -p "$work")
  strace -qq -f -o "$trace" "$1" >/dev/null
  sed -n 's/^\([0-9]\+ \+\)\{0,1\}\([a-z_0-9]*\)(.*/\2/p' "$trace"
}
stdout_writes() {
  local trace
  trace=$(mktemp -p "$work")
  strace -qq -f -e trace=write -o "$trace" "$1" >/dev/null
  grep -c '^[0-9]* *write(1,' "$trace"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b / a }'; }
meets() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }' && echo yes || echo NO; }

floor_instructions=$(instructions "$floor")
hub_instructions=$(instructions "$hub")
floor_instructions_bare=$(bare_instructions "$floor")
hub_instructions_bare=$(bare_instructions "$hub")
floor_rss=$(peak_rss_kib "$floor")
hub_rss=$(peak_rss_kib "$hub")
floor_calls=$(syscalls "$floor" | wc -l)
hub_calls=$(syscalls "$hub" | wc -l)
extra_calls=$(comm -13 <(syscalls "$floor" | sort) <(syscalls "$hub" | sort) | sort | uniq -c |
  awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }')
floor_writes=$(stdout_writes "$floor")
hub_writes=$(stdout_writes "$hub")
read -r floor_ns hub_ns < <("$work/alternate" "$runs" "$floor" "$hub")

instructions_ratio=$(ratio "$floor_instructions" "$hub_instructions")
bare_ratio=$(ratio "$floor_instructions_bare" "$hub_instructions_bare")
rss_ratio=$(ratio "$floor_rss" "$hub_rss")
wall_ratio=$(ratio "$floor_ns" "$hub_ns")
writes_ok=$([ "$hub_writes" -eq 3 ] && echo yes || echo NO)

cat <<TABLE
An environment of $(env | wc -l) variables; $runs alternated starts each.

| measure | floor | kestravon-hub | ratio | target | met |
|---|---:|---:|---:|---:|:-:|
| instructions, whole run (callgrind) | $floor_instructions | $hub_instructions | $instructions_ratio | ≤ 1.25 | $(meets "$instructions_ratio" 1.25) |
| instructions, empty environment (\`env -i\`) | $floor_instructions_bare | $hub_instructions_bare | $bare_ratio | | |
| peak resident memory, KiB | $floor_rss | $hub_rss | $rss_ratio | ≤ 1.5 | $(meets "$rss_ratio" 1.5) |
| system calls | $floor_calls | $hub_calls | | | |
| writes to standard output | $floor_writes | $hub_writes | | 3 | $writes_ok |
| median wall time, µs | $((floor_ns / 1000)) | $((hub_ns / 1000)) | $wall_ratio | ≤ 1.10 | $(meets "$wall_ratio" 1.10) |

System calls kestravon-hub makes beyond the floor's: ${extra_calls:-none}. The floor, which is
the C library's start-up and three writes, makes up $(awk -v a="$floor_instructions" -v b="$hub_instructions" 'BEGIN { printf "%.0f%%", 100 * a / b }') of kestravon-hub's instructions.

What the protections cost (static-pie relocates the program at every start):

| program | instructions, plain | instructions, hardened | cost | peak resident memory, KiB, plain | hardened |
|---|---:|---:|---:|---:|---:|
| floor | $(instructions "$floor_plain") | $floor_instructions | $(ratio "$(instructions "$floor_plain")" "$floor_instructions") | $(peak_rss_kib "$floor_plain") | $floor_rss |
| kestravon-hub | $(instructions "$hub_plain") | $hub_instructions | $(ratio "$(instructions "$hub_plain")" "$hub_instructions") | $(peak_rss_kib "$hub_plain") | $hub_rss |
TABLE

# The .deb's program against its floor.
floor_musl_instructions=$(instructions "$floor_musl")
shipped_instructions=$(instructions "$shipped")
floor_musl_rss=$(peak_rss_kib "$floor_musl")
shipped_rss=$(peak_rss_kib "$shipped")
floor_musl_faults=$(page_faults "$floor_musl")
shipped_faults=$(page_faults "$shipped")
floor_musl_calls=$(syscalls "$floor_musl" | wc -l)
shipped_calls=$(syscalls "$shipped" | wc -l)
shipped_extra_calls=$(comm -13 <(syscalls "$floor_musl" | sort) <(syscalls "$shipped" | sort) | sort |
  uniq -c | awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }')
read -r floor_musl_ns shipped_ns < <("$work/alternate" "$runs" "$floor_musl" "$shipped")
shipped_instructions_ratio=$(ratio "$floor_musl_instructions" "$shipped_instructions")
shipped_wall_ratio=$(ratio "$floor_musl_ns" "$shipped_ns")
calls_ok=$([ "$shipped_calls" -le $((floor_musl_calls + 2)) ] && echo yes || echo NO)
# The floor's work in the program's binary, against the floor in a pairing of its own.
read -r floor_musl_ns_again in_program_ns < <("$work/alternate" "$runs" "$floor_musl" "$floor_in_program")

cat <<TABLE

The program the amd64 .deb holds (musl, built by Zig: \`$deb_target\`), against the floor built
with Zig's musl and the program's protections, both static-pie and stripped; $runs alternated
starts each.

| measure | floor, musl | kestravon-hub from the .deb | ratio | target | met |
|---|---:|---:|---:|---:|:-:|
| instructions, whole run (callgrind) | $floor_musl_instructions | $shipped_instructions | $shipped_instructions_ratio | ≤ 4.0 | $(meets "$shipped_instructions_ratio" 4.0) |
| peak resident memory, KiB | $floor_musl_rss | $shipped_rss | $(ratio "$floor_musl_rss" "$shipped_rss") | | |
| page faults | $floor_musl_faults | $shipped_faults | | | |
| system calls | $floor_musl_calls | $shipped_calls | | at most 2 more | $calls_ok |
| median wall time, µs | $((floor_musl_ns / 1000)) | $((shipped_ns / 1000)) | $shipped_wall_ratio | ≤ 1.05 | $(meets "$shipped_wall_ratio" 1.05) |

System calls the .deb's program makes beyond its floor's: ${shipped_extra_calls:-none}.

The same program with only the floor's work (\`bench/floor_in_program.cpp\`: a main that makes the
floor's three write calls, with all of the program's code and its C++ runtime still linked;
$(stat -c %s "$floor_in_program") bytes, against $(stat -c %s "$shipped") for the .deb's program and $(stat -c %s "$floor_musl") for the floor)
makes $(instructions "$floor_in_program") instructions, $(page_faults "$floor_in_program") page faults and $(syscalls "$floor_in_program" | wc -l) system calls, and its median wall time in $runs starts
alternated with the floor's is $((in_program_ns / 1000)) µs against $((floor_musl_ns_again / 1000)) µs, $(ratio "$floor_musl_ns_again" "$in_program_ns") times the floor's:
what the program's binary costs at start before its run does anything.
TABLE

if [ "$check" = yes ]; then
  for verdict in "$(meets "$instructions_ratio" 1.25)" "$(meets "$rss_ratio" 1.5)" "$writes_ok" \
    "$(meets "$wall_ratio" 1.10)" "$(meets "$shipped_instructions_ratio" 4.0)" "$calls_ok" \
    "$(meets "$shipped_wall_ratio" 1.05)"; do
    [ "$verdict" = yes ] || exit 1
  done
fi
