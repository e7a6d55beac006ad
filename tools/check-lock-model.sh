#!/usr/bin/env bash
# Checks the hub lock's model (src/hub/rw_lock.pml) with spin, over every interleaving.
#   tools/check-lock-model.sh                  the lock as it is; exits 0 when every check holds
#   tools/check-lock-model.sh --variant NAME   a known-bad change instead, which some check must
#                                              catch: exits 1 then, with spin's counterexample.
#                                              NAME: reader-preference, ticket-on-leave or
#                                              unlock-after-destroy
# Exits 1 only when a property fails, and 2 when a check could not run or finish (spin or the C
# compiler failed, the search ran out of room), so that a broken check never passes for a caught
# variant. Needs spin and a C compiler (tools/setup-debian.sh model). Stops at the first failure.
set -euo pipefail

model="$(cd "$(dirname "$0")/.." && pwd)/src/hub/rw_lock.pml"
variant_define=()
case "${1:-}" in
  "") ;;
  --variant)
    case "${2:-}" in
      reader-preference) variant_define=(-DREADER_PREFERENCE) ;;
      ticket-on-leave) variant_define=(-DTICKET_ON_LEAVE) ;;
      unlock-after-destroy) variant_define=(-DUNLOCK_AFTER_DESTROY) ;;
      *) echo "check-lock-model.sh: unknown variant '${2:-}'" >&2; exit 2 ;;
    esac ;;
  *) echo "usage: check-lock-model.sh [--variant NAME]" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check KIND DESCRIPTION DEFINES...: KIND is safety (assertions: mutual exclusion, bounded bypass,
# no touch after destruction; and no invalid end state, that is no deadlock) or liveness (the
# claim that every thread that tries gets in, under weak fairness).
check() {
  local kind=$1 description=$2
  shift 2
  local defines=("$@" "${variant_define[@]}")
  local dir="$work/$kind${defines[*]// /}"
  mkdir -p "$dir"
  cp "$model" "$dir/rw_lock.pml"  # spin looks for a counterexample's trail beside the model
  local started=$SECONDS
  local flags=(-DSAFETY) search=(-m4000000 -w24)
  [ "$kind" = safety ] || { flags=(-DNFAIR=4); search=(-a -f -m8000000 -w24); }
  if ! (cd "$dir" && spin -a "${defines[@]}" rw_lock.pml >spin.txt 2>&1 &&
        cc -O2 -w "${flags[@]}" -DCOLLAPSE -o pan pan.c >cc.txt 2>&1); then
    printf 'COULD NOT RUN  %s\n' "$description"
    cat "$dir"/spin.txt "$dir"/cc.txt 2>/dev/null | head -n 10 | sed 's/^/       /' || true
    exit 2
  fi
  (cd "$dir" && ./pan "${search[@]}" >out.txt 2>&1) || true
  if ! grep -qE 'errors: [0-9]+' "$dir/out.txt" || grep -q 'max search depth too small' "$dir/out.txt"; then
    printf 'DID NOT FINISH  %s\n' "$description"
    tail -n 5 "$dir/out.txt" | sed 's/^/       /'
    exit 2
  fi
  local states
  states=$(grep -oE '^ *[0-9.e+]+ states, stored' "$dir/out.txt" | grep -oE '[0-9.e+]+' | head -n 1 || true)
  if grep -q 'errors: 0' "$dir/out.txt"; then
    printf 'holds  %-62s %10s states %4d s\n' "$description" "$states" $((SECONDS - started))
    return 0
  fi
  printf 'FAILS  %s\n' "$description"
  grep -E 'assertion violated|invalid end state|acceptance cycle|error' \
    "$dir/out.txt" | head -n 5 | sed 's/^/       /'
  if [ -f "$dir/rw_lock.pml.trail" ]; then
    echo "       the last steps of spin's counterexample:"
    (cd "$dir" && spin -t -p "${defines[@]}" rw_lock.pml 2>&1) | grep -E 'proc +[0-9]' | tail -n 25 |
      sed 's/^/       /'
  fi
  return 1
}

check safety "destroy at last unlock: 2 readers, 2 writers, 2 rounds each" -DFINITE=2 -DREADERS=2
check safety "destroy at last unlock: 3 readers, 2 writers, 1 round each" -DFINITE=1 -DREADERS=3
check safety "endless rounds: 2 readers, 2 writers" -DREADERS=2
check safety "endless rounds: 3 readers, 2 writers" -DREADERS=3
# With 3 readers the liveness search passed 300 million states in 18 minutes without an end in
# sight, so it is checked with 2; bounded bypass, checked with 3 above, bounds every wait anyway.
check liveness "every waiter gets in: 2 readers, 2 writers" -DREADERS=2 -DLIVENESS
echo "the lock's model holds"
