#!/usr/bin/env bash
# Checks the hub lock's model (src/hub/rw_lock.pml) with spin, over every interleaving.
#   tools/check-lock-model.sh                  the lock as it is; exits 0 when every check holds
#   tools/check-lock-model.sh --variant NAME   a known-bad change instead, which some check must
#                                              catch: exits 1 then, with spin's counterexample.
#   tools/check-lock-model.sh --list-variants  the names of the known-bad changes
# Takes about 4 minutes on one core and up to 6 GB of memory (states are stored whole, not
# compressed, which is faster); a variant stops at its first failure, which the cheap searches at
# the front find in seconds for every known-bad change.
# Exits 1 only when a property fails, and 2 when a check could not run or finish (spin or the C
# compiler failed; the verifier ran out of memory, was killed or timed out, said its search was
# not completed, or printed no verdict; any other command of this script failed), so that a
# broken check never passes, nor counts as a caught variant. Needs spin and a C compiler
# (tools/setup-debian.sh model). Stops at the first failure.
# KESTRAVON_MODEL_SEARCH_SECONDS (default 1800) bounds each search; one that reaches it did not
# finish.
set -euo pipefail
trap 'echo "check-lock-model.sh: a command failed (line $LINENO): the check could not run" >&2; exit 2' ERR

model="$(cd "$(dirname "$0")/.." && pwd)/src/hub/rw_lock.pml"
variant_define=()
case "${1:-}" in
  "") ;;
  --variant)
    case "${2:-}" in
      reader-preference) variant_define=(-DREADER_PREFERENCE) ;;
      ticket-on-leave) variant_define=(-DTICKET_ON_LEAVE) ;;
      reader-unlock-outside-mutex) variant_define=(-DREADER_UNLOCK_OUTSIDE_MUTEX) ;;
      # The same change with the folding invariant's assertion left out, which would catch it
      # first: the check that nothing touches the lock after it is destroyed must catch it alone.
      reader-unlock-outside-mutex-destroy)
        variant_define=(-DREADER_UNLOCK_OUTSIDE_MUTEX -DNO_FOLD_CHECK) ;;
      reader-waits-once) variant_define=(-DREADER_WAITS_ONCE) ;;
      wake-one-writer) variant_define=(-DWAKE_ONE_WRITER) ;;
      writers-out-of-order) variant_define=(-DWRITERS_OUT_OF_ORDER) ;;
      unlock-spins-on-stale-state) variant_define=(-DUNLOCK_SPINS_ON_STALE_STATE) ;;
      *) echo "check-lock-model.sh: unknown variant '${2:-}'" >&2; exit 2 ;;
    esac ;;
  --list-variants)
    printf '%s\n' reader-preference ticket-on-leave reader-unlock-outside-mutex \
      reader-unlock-outside-mutex-destroy reader-waits-once wake-one-writer writers-out-of-order \
      unlock-spins-on-stale-state
    exit 0 ;;
  *) echo "usage: check-lock-model.sh [--variant NAME | --list-variants]" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check KIND DESCRIPTION DEFINES...: KIND is safety (assertions: mutual exclusion, bounded bypass,
# writers in arrival order, no touch after destruction, the invariant behind the model's folded
# steps; and no invalid end state, that is no deadlock), liveness (the claim that every thread
# that tries gets in, under weak fairness) or progress (no non-progress cycle under weak
# fairness: no thread runs for ever without completing a lock or an unlock).
check() {
  local kind=$1 description=$2
  shift 2
  local defines=("$@" "${variant_define[@]}")
  local dir="$work/$kind${defines[*]// /}"
  mkdir -p "$dir"
  cp "$model" "$dir/rw_lock.pml"  # spin looks for a counterexample's trail beside the model
  local started=$SECONDS
  local flags search
  case "$kind" in
    safety) flags=(-DSAFETY) search=(-m10000000 "-w$hash_bits") ;;
    liveness) flags=(-DNFAIR=4) search=(-a -f -m10000000 "-w$hash_bits") ;;
    progress) flags=(-DNP -DNFAIR=4) search=(-l -f -m10000000 "-w$hash_bits") ;;
  esac
  if ! (cd "$dir" && spin -a "${defines[@]}" rw_lock.pml >spin.txt 2>&1 &&
        cc "$optimise" -w "${flags[@]}" -o pan pan.c >cc.txt 2>&1); then
    printf 'COULD NOT RUN  %s\n' "$description"
    cat "$dir"/spin.txt "$dir"/cc.txt 2>/dev/null | head -n 10 | sed 's/^/       /' || true
    exit 2
  fi
  # The search reads its gigabytes of stored states and hash table at random: glibc's malloc, told
  # to, asks for transparent huge pages for them, and fewer page-table walks make it faster.
  local status=0
  (cd "$dir" && GLIBC_TUNABLES=${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1 \
    timeout "${KESTRAVON_MODEL_SEARCH_SECONDS:-1800}" ./pan "${search[@]}" >out.txt 2>&1) || status=$?
  # The verifier exits 0 whether or not it found an error, and also when it ran out of memory:
  # then it says so, and that its search was not completed, beside "errors: 0". A search that
  # stops at an error it found says "not completed" too, and that error stands.
  local errors
  errors=$(grep -oE 'errors: [0-9]+' "$dir/out.txt" | grep -oE '[0-9]+' | head -n 1 || true)
  if [ "$status" -ne 0 ] || [ -z "$errors" ] ||
     grep -qE 'out of memory|max search depth too small' "$dir/out.txt" ||
     { [ "$errors" = 0 ] && grep -q 'Search not completed' "$dir/out.txt"; }; then
    printf 'DID NOT FINISH  %s (the verifier exited with status %d)\n' "$description" "$status"
    grep -E 'out of memory|not completed|too small|errors:' "$dir/out.txt" | head -n 5 | sed 's/^/       /' || true
    exit 2
  fi
  local states
  states=$(grep -oE '^ *[0-9.e+]+ states, stored' "$dir/out.txt" | grep -oE '[0-9.e+]+' | head -n 1 || true)
  if [ "$errors" = 0 ]; then
    printf 'holds  %-66s %10s states %4d s\n' "$description" "$states" $((SECONDS - started))
    return 0
  fi
  printf 'FAILS  %s\n' "$description"
  grep -E 'assertion violated|invalid end state|acceptance cycle|non-progress cycle|error' \
    "$dir/out.txt" | head -n 5 | sed 's/^/       /' || true
  if [ -f "$dir/rw_lock.pml.trail" ]; then
    echo "       the last steps of spin's counterexample:"
    (cd "$dir" && spin -t -p "${defines[@]}" rw_lock.pml 2>&1) | grep -E 'proc +[0-9]' | tail -n 25 |
      sed 's/^/       /' || true
  fi
  exit 1
}

# Every search lets one spurious wake-up happen, at any sleeper and any moment (SPURIOUS in the
# model). The sizes are a bound, not a proof for any number of threads: 2 or 3 readers, and 2 or
# 3 writers. Three writers is the fewest with which two writers sleep at once, so that waking one
# where all must wake can show. 3 readers with 3 writers are left out to keep the script within
# 10 minutes on one core: each search with 3 of one kind stores some 50 million states and takes
# over a minute. The cheapest searches come first, so that a known-bad change fails fast.
# The first three searches store some two million states each, for which a hash table of 2^23
# slots is ample, and take less time than compiling their verifier optimised: theirs is compiled
# unoptimised. The larger ones get 2^26 slots and an optimised verifier.
optimise=-O0 hash_bits=23
check safety "destroy at last unlock: 3 readers, 2 writers, 1 round each" -DFINITE=1 -DREADERS=3
check safety "destroy at last unlock: 2 readers, 3 writers, 1 round each" \
  -DFINITE=1 -DREADERS=2 -DWRITERS=3
check safety "endless rounds: 2 readers, 2 writers" -DREADERS=2
# A thread that runs for ever without completing its operation, an unlock that spins, say, blocks
# nobody and fails no assertion, so none of the other searches sees it. With the threads that
# stop after one round each, a cycle of steps in which no lock and no unlock completes can only be
# such a thread. 2 readers and 1 writer are the fewest with which the state a reader read can
# change under it; 2 of each take some seconds.
check progress "every lock and unlock returns: 2 readers, 2 writers, 1 round each" \
  -DFINITE=1 -DREADERS=2 -DPROGRESS
optimise=-O2 hash_bits=26
check safety "destroy at last unlock: 2 readers, 2 writers, 2 rounds each" -DFINITE=2 -DREADERS=2
check safety "endless rounds: 3 readers, 2 writers" -DREADERS=3
check safety "endless rounds: 2 readers, 3 writers" -DREADERS=2 -DWRITERS=3
# With 3 readers the liveness search passed 300 million states in 18 minutes without an end in
# sight, so it is checked with 2 of each; bounded bypass, checked with 3 above, bounds every wait
# anyway.
check liveness "every waiter gets in: 2 readers, 2 writers" -DREADERS=2 -DLIVENESS
echo "the lock's model holds"
