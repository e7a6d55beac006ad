#!/usr/bin/env bash
# Start-up cost of kestravon-hub against the floor (bench/floor.c: the least a program can do to
# print the report, three write calls from a C program), each built and linked as the program is, by
# the same toolchain with the same protections (bench/CMakeLists.txt). Prints, in Markdown
# (bench/record.sh writes them into doc/benchmarks.md):
#   - the program the README's commands build (GCC and glibc: the bench build's) against its floor;
#   - what the protections cost: the floor and the program each built with them and without (the
#     bench-plain build's);
#   - the program the .deb for this machine holds (its target's build, with Zig's musl) against its
#     floor, and against the same program with only the floor's work (bench/floor_in_program.cpp),
#     which tells the binary's cost at start from its run's: the three timed in one alternation;
#   - the .deb's program against the README's, on size, instructions and memory.
#   bench/startup.sh [--check] [RUNS]
#   bench/startup.sh --quick
# Builds nothing: it reads the bench and bench-plain builds (their workflows) and the .deb target's
# build and package (its workflow). --check exits 1 when a figure misses its target (each table
# names its targets). RUNS (default 2000, at least 20) is the number of alternated timed starts of
# each program. --quick runs every step once or a few times, to show that the script works, not to
# measure; it still exits 1 when a figure that is the same in every run and every environment
# misses its target: the writes and the system calls. The instruction ratios are exact for one
# environment but depend on its size (the C library's start-up walks it, in a program and its floor
# alike, so that a smaller one raises the ratio): --check holds them, with the timed figures. Needs
# the bench set-up group (valgrind, strace, time).
set -Eeuo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
check=no
quick=no
memory_runs=10
runs=2000
for argument in "$@"; do
  case "$argument" in
    --check) check=yes ;;
    --quick) quick=yes && memory_runs=1 ;;
    *[!0-9]* | "") echo "usage: startup.sh [--check] [RUNS] | --quick" >&2 && exit 2 ;;
    *) runs=$argument ;;
  esac
done
[ "$quick" = yes ] && runs=3
[ "$runs" -ge 20 ] || [ "$quick" = yes ] || { echo "startup.sh: at least 20 runs" >&2; exit 2; }
could_not() { echo "startup.sh: could not run: $*" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tools/package-facts.sh
. "$root/tools/package-facts.sh"
# shellcheck source=bench/measured.sh
. "$root/bench/measured.sh"

bench=$root/$(build_folder bench)
plain=$root/$(build_folder bench-plain)
deb_target=$(targets role deb)
deb_folder=$root/$(build_folder "$deb_target")
deb=$(package_of "$deb_target")
for file in "$bench/kestravon-hub" "$bench/bench/kestravon_floor" "$bench/bench/kestravon_alternate" \
  "$plain/kestravon-hub" "$plain/bench/kestravon_floor" "$deb" "$deb_folder/kestravon-hub" \
  "$deb_folder/bench/kestravon_floor" "$deb_folder/bench/kestravon_floor_in_program"; do
  [ -f "$file" ] || could_not "no $file: run the workflows of bench, bench-plain and $deb_target first"
done
hub=$bench/kestravon-hub
floor=$bench/bench/kestravon_floor
alternate=$bench/bench/kestravon_alternate
hub_plain=$plain/kestravon-hub
floor_plain=$plain/bench/kestravon_floor
# The .deb's program as it holds it, and its floor and the program with the floor's work, stripped
# as the .deb's program is.
program_in_package "$deb" >"$work/shipped"
shipped=$work/shipped
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$deb_folder/CMakeCache.txt")
[ -n "$strip" ] || could_not "$deb_folder/CMakeCache.txt names no CMAKE_STRIP"
"$strip" -o "$work/floor-musl" "$deb_folder/bench/kestravon_floor"
"$strip" -o "$work/floor-in-program" "$deb_folder/bench/kestravon_floor_in_program"
floor_musl=$work/floor-musl
floor_in_program=$work/floor-in-program
chmod 755 "$shipped" "$floor_musl" "$floor_in_program"

for each in "$floor" "$hub" "$floor_plain" "$hub_plain" "$floor_musl" "$shipped" "$floor_in_program"; do
  "$each" >"$work/out"
  cmp -s "$work/out" "$root/tests/expected_report.txt" || { echo "startup.sh: $each prints another report" >&2; exit 1; }
done
measured "$hub"
measured "$floor"
measured "$alternate"
measured "$hub_plain"
measured "$floor_plain"
# The .deb's program is its build's program stripped (tools/check-hardening.sh holds it to that);
# the other two are stripped here as it is.
measured "$deb_folder/kestravon-hub"
measured "$deb_folder/bench/kestravon_floor"
measured "$deb_folder/bench/kestravon_floor_in_program"

valgrind=$(command -v valgrind) || could_not "no valgrind: tools/setup-debian.sh bench"
# callgrind counts instructions exactly: the same figure on every run. Its closing count is its
# sign of a whole run.
callgrind_count() {  # COMMAND...: a callgrind run, perhaps behind env -i
  local said count
  said=$("$@" 2>&1 >/dev/null) || could_not "callgrind failed: $*"
  count=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$said")
  [ -n "$count" ] || could_not "callgrind did not finish: $*"
  echo "$count"
}
instructions() { callgrind_count "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1"; }
# The same with no environment at all, which start-up reads through.
bare_instructions() {
  callgrind_count env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1"
}
least_of_runs() {  # FORMAT PROGRAM: /usr/bin/time's figure, the least of the runs (noise only adds)
  local least='' figure run
  for ((run = 0; run < memory_runs; run++)); do
    figure=$( { /usr/bin/time -f "$1" "$2" >/dev/null; } 2>&1) || could_not "/usr/bin/time -f $1 $2: $figure"
    [[ "$figure" =~ ^[0-9]+$ ]] || could_not "/usr/bin/time -f $1 $2 said '$figure'"
    if [ -z "$least" ] || [ "$figure" -lt "$least" ]; then least=$figure; fi
  done
  echo "$least"
}
peak_rss_kib() { least_of_runs %M "$1"; }
page_faults() { least_of_runs %R "$1"; }  # minor faults: pages the start touches
syscall_names() {  # one name per line, in order
  strace -qq -f -o "$work/trace" "$1" >/dev/null || could_not "strace $1 failed"
  sed -n 's/^\([0-9]\+ \+\)\{0,1\}\([a-z_0-9]*\)(.*/\2/p' "$work/trace" >"$work/names"
  [ -s "$work/names" ] || could_not "strace saw no system call of $1"
  cat "$work/names"
}
syscalls() { syscall_names "$1" >"$work/calls" && wc -l <"$work/calls"; }
extra_syscalls() {  # FLOOR PROGRAM: the calls the program makes beyond the floor's, counted
  syscall_names "$1" | sort >"$work/floor-calls"
  syscall_names "$2" | sort >"$work/program-calls"
  comm -13 "$work/floor-calls" "$work/program-calls" | uniq -c |
    awk '{ printf "%s%s x%s", sep, $2, $1; sep = ", " }'
}
stdout_writes() {
  strace -qq -f -e trace=write -o "$work/writes" "$1" >/dev/null || could_not "strace $1 failed"
  grep -c '^[0-9]* *write(1,' "$work/writes" || true
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b / a }'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f%%", 100 * a / b }'; }
meets() {  # RATIO TARGET: yes or NO
  if awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }'; then echo yes; else echo NO; fi
}

floor_instructions=$(instructions "$floor")
hub_instructions=$(instructions "$hub")
floor_instructions_bare=$(bare_instructions "$floor")
hub_instructions_bare=$(bare_instructions "$hub")
floor_rss=$(peak_rss_kib "$floor")
hub_rss=$(peak_rss_kib "$hub")
floor_calls=$(syscalls "$floor")
hub_calls=$(syscalls "$hub")
extra_calls=$(extra_syscalls "$floor" "$hub")
floor_writes=$(stdout_writes "$floor")
hub_writes=$(stdout_writes "$hub")
timed=$("$alternate" "$runs" "$floor" "$hub") || could_not "bench/alternate.c's program failed"
read -r floor_ns hub_ns <<<"$timed"
environment_size=$(env | wc -l)

instructions_ratio=$(ratio "$floor_instructions" "$hub_instructions")
rss_ratio=$(ratio "$floor_rss" "$hub_rss")
wall_ratio=$(ratio "$floor_ns" "$hub_ns")
writes_ok=NO
[ "$hub_writes" -eq 3 ] && writes_ok=yes
met_instructions=$(meets "$instructions_ratio" 1.25)
met_rss=$(meets "$rss_ratio" 1.5)
met_wall=$(meets "$wall_ratio" 1.10)
floor_share=$(percent "$floor_instructions" "$hub_instructions")
bare_ratio=$(ratio "$floor_instructions_bare" "$hub_instructions_bare")

cat <<TABLE
An environment of $environment_size variables; $runs alternated starts each.

| measure | floor | kestravon-hub | ratio | target | met |
|---|---:|---:|---:|---:|:-:|
| instructions, whole run (callgrind) | $floor_instructions | $hub_instructions | $instructions_ratio | ≤ 1.25 | $met_instructions |
| instructions, empty environment (\`env -i\`) | $floor_instructions_bare | $hub_instructions_bare | $bare_ratio | | |
| peak resident memory, KiB | $floor_rss | $hub_rss | $rss_ratio | ≤ 1.5 | $met_rss |
| system calls | $floor_calls | $hub_calls | | | |
| writes to standard output | $floor_writes | $hub_writes | | 3 | $writes_ok |
| median wall time, µs | $((floor_ns / 1000)) | $((hub_ns / 1000)) | $wall_ratio | ≤ 1.10 | $met_wall |

System calls kestravon-hub makes beyond the floor's: ${extra_calls:-none}. The floor, which is
the C library's start-up and three writes, makes up $floor_share of kestravon-hub's instructions.
TABLE

floor_plain_instructions=$(instructions "$floor_plain")
hub_plain_instructions=$(instructions "$hub_plain")
floor_plain_rss=$(peak_rss_kib "$floor_plain")
hub_plain_rss=$(peak_rss_kib "$hub_plain")
floor_cost=$(ratio "$floor_plain_instructions" "$floor_instructions")
hub_cost=$(ratio "$hub_plain_instructions" "$hub_instructions")
cat <<TABLE

What the protections cost (static-pie relocates the program at every start):

| program | instructions, plain | instructions, hardened | cost | peak resident memory, KiB, plain | hardened |
|---|---:|---:|---:|---:|---:|
| floor | $floor_plain_instructions | $floor_instructions | $floor_cost | $floor_plain_rss | $floor_rss |
| kestravon-hub | $hub_plain_instructions | $hub_instructions | $hub_cost | $hub_plain_rss | $hub_rss |
TABLE

# The .deb's program against its floor, and against itself with only the floor's work, timed in one
# alternation of the three.
floor_musl_instructions=$(instructions "$floor_musl")
in_program_instructions=$(instructions "$floor_in_program")
shipped_instructions=$(instructions "$shipped")
floor_musl_rss=$(peak_rss_kib "$floor_musl")
in_program_rss=$(peak_rss_kib "$floor_in_program")
shipped_rss=$(peak_rss_kib "$shipped")
floor_musl_faults=$(page_faults "$floor_musl")
in_program_faults=$(page_faults "$floor_in_program")
shipped_faults=$(page_faults "$shipped")
floor_musl_calls=$(syscalls "$floor_musl")
in_program_calls=$(syscalls "$floor_in_program")
shipped_calls=$(syscalls "$shipped")
shipped_extra_calls=$(extra_syscalls "$floor_musl" "$shipped")
floor_musl_bytes=$(stat -c %s "$floor_musl")
in_program_bytes=$(stat -c %s "$floor_in_program")
shipped_bytes=$(stat -c %s "$shipped")
timed=$("$alternate" "$runs" "$floor_musl" "$floor_in_program" "$shipped") ||
  could_not "bench/alternate.c's program failed"
read -r floor_musl_ns in_program_ns shipped_ns <<<"$timed"
shipped_instructions_ratio=$(ratio "$floor_musl_instructions" "$shipped_instructions")
shipped_wall_ratio=$(ratio "$floor_musl_ns" "$shipped_ns")
run_wall_ratio=$(ratio "$in_program_ns" "$shipped_ns")
run_instructions_ratio=$(ratio "$in_program_instructions" "$shipped_instructions")
shipped_rss_ratio=$(ratio "$floor_musl_rss" "$shipped_rss")
calls_ok=NO
[ "$shipped_calls" -le $((floor_musl_calls + 2)) ] && calls_ok=yes
met_shipped_instructions=$(meets "$shipped_instructions_ratio" 4.0)
met_shipped_wall=$(meets "$shipped_wall_ratio" 1.10)
met_run_wall=$(meets "$run_wall_ratio" 1.05)

cat <<TABLE

The program the amd64 .deb holds (\`$deb_target\`), against the floor built by the same toolchain
with the same protections, and against itself with only the floor's work
(\`bench/floor_in_program.cpp\`: a main that makes the floor's three write calls, with all of the
program's code and its C++ runtime still linked); all three static-pie and stripped, the three
timed in one alternation of $runs starts each.

| measure | floor | with only the floor's work | kestravon-hub from the .deb | ratio to the floor | target | met | ratio to only the floor's work | target | met |
|---|---:|---:|---:|---:|---:|:-:|---:|---:|:-:|
| size, bytes | $floor_musl_bytes | $in_program_bytes | $shipped_bytes | | | | | | |
| instructions, whole run (callgrind) | $floor_musl_instructions | $in_program_instructions | $shipped_instructions | $shipped_instructions_ratio | ≤ 4.0 | $met_shipped_instructions | $run_instructions_ratio | | |
| peak resident memory, KiB | $floor_musl_rss | $in_program_rss | $shipped_rss | $shipped_rss_ratio | | | | | |
| page faults | $floor_musl_faults | $in_program_faults | $shipped_faults | | | | | | |
| system calls | $floor_musl_calls | $in_program_calls | $shipped_calls | | at most 2 more | $calls_ok | | | |
| median wall time, µs | $((floor_musl_ns / 1000)) | $((in_program_ns / 1000)) | $((shipped_ns / 1000)) | $shipped_wall_ratio | ≤ 1.10 | $met_shipped_wall | $run_wall_ratio | ≤ 1.05 | $met_run_wall |

System calls the .deb's program makes beyond its floor's: ${shipped_extra_calls:-none}.
TABLE

# The two programs side by side: what the .debs gain by carrying the musl program.
bench_strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$bench/CMakeCache.txt")
[ -n "$bench_strip" ] || could_not "$bench/CMakeCache.txt names no CMAKE_STRIP"
"$bench_strip" -o "$work/hub-stripped" "$hub"
hub_bytes=$(stat -c %s "$work/hub-stripped")
size_share=$(percent "$shipped_bytes" "$hub_bytes")
instructions_share=$(percent "$shipped_instructions" "$hub_instructions")
memory_share=$(percent "$shipped_rss" "$hub_rss")
echo
echo "The .deb's program against the README's (GCC and glibc, stripped): $size_share of its size," \
  "$instructions_share of its instructions, $memory_share of its peak memory."

# The targets of the figures that are the same in every run and environment hold in every run; the
# timed ones, and those that depend on the environment's size, are held with --check.
verdicts=("$writes_ok" "$calls_ok")
[ "$check" = no ] ||
  verdicts+=("$met_instructions" "$met_shipped_instructions" "$met_rss" "$met_wall" "$met_shipped_wall" "$met_run_wall")
if [ "$quick" = yes ] || [ "$check" = yes ]; then
  for verdict in "${verdicts[@]}"; do
    [ "$verdict" = yes ] || { echo "startup.sh: a figure above misses its target" >&2; exit 1; }
  done
fi
