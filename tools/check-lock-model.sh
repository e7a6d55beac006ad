#!/usr/bin/env bash
# Checks the hub lock's model (src/hub/rw_lock.pml) with spin, over every interleaving.
#   tools/check-lock-model.sh                  every search on the lock as it is; exits 0 when each
#                                              holds
#   tools/check-lock-model.sh --variant NAME   a known-bad change instead, on the one search that
#                                              must catch it: exits 1 then, with spin's
#                                              counterexample
#   tools/check-lock-model.sh --list-variants  the known-bad changes, each with its search
#   tools/check-lock-model.sh --list-searches  the searches, each with what it checks
#   tools/check-lock-model.sh --model FILE ... the model in FILE instead of src/hub/rw_lock.pml
# Takes a few minutes on one core (CI's log of its lock-model job gives each search's time) and up
# to 6 GB of memory (states are stored whole, not compressed, which is faster).
# Exits 1 only when a property fails, and 2 when a check could not run or finish (spin or the C
# compiler failed; the verifier ran out of memory, was killed or timed out, said its search was
# not completed, printed no verdict, or did not say it searched for what the search needs; the
# model has a label that exempts states from a search, includes a file, or defines a word of
# Promela's or a switch of this check's; any other command of this script failed), so that a
# broken check never passes, nor counts as a caught variant. Needs spin
# and a C compiler (tools/setup-debian.sh model). Stops at the first failure.
# KESTRAVON_MODEL_SEARCH_SECONDS (default 1800) bounds each search; one that reaches it did not
# finish.
set -Eeuo pipefail
shopt -s inherit_errexit
trap 'echo "check-lock-model.sh: a command failed (line $LINENO): the check could not run" >&2; exit 2' ERR

# The searches, cheapest first: ID KIND DESCRIPTION SPIN-DEFINES. KIND is safety (assertions:
# mutual exclusion, bounded bypass, writers in arrival order, no touch after destruction, the
# invariant behind the model's folded steps; and no invalid end state, that is no deadlock),
# progress (no cycle at all: with each thread stopping after one round, the lock as it is has no
# cycle of states, so any cycle the search finds is a thread that runs for ever inside an operation
# without getting anywhere, an unlock that spins, say, which blocks nobody and fails no assertion)
# or liveness (the claim that every thread that tries gets in, under weak fairness).
# Every search lets one spurious wake-up happen, at any sleeper and any moment (SPURIOUS in the
# model). The sizes are a bound, not a proof for any number of threads: 2 or 3 readers, and 2 or
# 3 writers. Three writers is the fewest with which two writers sleep at once, so that waking one
# where all must wake can show. 3 readers with 3 writers are left out to keep the script within
# 10 minutes on one core: each search with 3 of one kind stores some 50 million states and takes
# over a minute. With 3 readers the liveness search passed 300 million states in 18 minutes
# without an end in sight, so it is checked with 2 of each; bounded bypass, checked with 3, bounds
# every wait anyway.
searches=(
  "few-readers-destroy safety|destroy at last unlock: 3 readers, 2 writers, 1 round each|-DFINITE=1 -DREADERS=3"
  "few-writers-destroy safety|destroy at last unlock: 2 readers, 3 writers, 1 round each|-DFINITE=1 -DREADERS=2 -DWRITERS=3"
  "endless safety|endless rounds: 2 readers, 2 writers|-DREADERS=2"
  "no-cycle progress|every lock and unlock returns (no cycle at all): 2 readers, 2 writers, 1 round each|-DFINITE=1 -DREADERS=2"
  "two-rounds-destroy safety|destroy at last unlock: 2 readers, 2 writers, 2 rounds each|-DFINITE=2 -DREADERS=2"
  "endless-readers safety|endless rounds: 3 readers, 2 writers|-DREADERS=3"
  "endless-writers safety|endless rounds: 2 readers, 3 writers|-DREADERS=2 -DWRITERS=3"
  "liveness liveness|every waiter gets in: 2 readers, 2 writers|-DREADERS=2 -DLIVENESS"
)
# The first four store some two million states each, for which a hash table of 2^23 slots is
# ample, and take less time than compiling their verifier optimised: theirs is compiled
# unoptimised. The larger ones get 2^26 slots and an optimised verifier.
cheap_searches=4

# The known-bad changes, each kept so that the search named is seen to catch it: NAME SEARCH
# SPIN-DEFINES (see the model for what each changes).
variants=(
  "reader-preference few-readers-destroy -DREADER_PREFERENCE"
  "ticket-on-leave few-readers-destroy -DTICKET_ON_LEAVE"
  "reader-unlock-outside-mutex few-readers-destroy -DREADER_UNLOCK_OUTSIDE_MUTEX"
  # The same change with the folding invariant's assertion left out, which would catch it first:
  # the check that nothing touches the lock after it is destroyed must catch it alone.
  "reader-unlock-outside-mutex-destroy few-readers-destroy -DREADER_UNLOCK_OUTSIDE_MUTEX -DNO_FOLD_CHECK"
  "reader-waits-once few-readers-destroy -DREADER_WAITS_ONCE"
  "wake-one-writer few-writers-destroy -DWAKE_ONE_WRITER"
  "writers-out-of-order few-readers-destroy -DWRITERS_OUT_OF_ORDER"
  "unlock-spins-on-stale-state no-cycle -DUNLOCK_SPINS_ON_STALE_STATE"
  # Readers that go past waiting writers, with the bounded-bypass assertion that would catch it
  # first left out: a writer can then wait for ever, which only the liveness search sees.
  "reader-preference-unbounded liveness -DREADER_PREFERENCE -DNO_BYPASS_CHECK"
)

model="$(cd "$(dirname "$0")/.." && pwd)/src/hub/rw_lock.pml"
variant=
while [ $# -gt 0 ]; do
  case "$1" in
    --model) model=$(realpath "${2:?--model takes a file}") && shift 2 ;;
    --variant) variant=${2:?--variant takes a name} && shift 2 ;;
    --list-variants)
      for each in "${variants[@]}"; do
        read -r name search _ <<<"$each"
        echo "$name $search"
      done
      exit 0 ;;
    --list-searches)
      for each in "${searches[@]}"; do
        IFS='|' read -r id_kind description _ <<<"$each"
        echo "${id_kind%% *} $description"
      done
      exit 0 ;;
    *) echo "usage: check-lock-model.sh [--model FILE] [--variant NAME | --list-variants | --list-searches]" >&2; exit 2 ;;
  esac
done
[ -f "$model" ] || { echo "check-lock-model.sh: no model $model: the check could not run" >&2; exit 2; }
# The model as each search reads it: preprocessed here, once, with the search's definitions, and
# handed to spin as it is, so that what this check reads is what spin reads (a condition on the
# folder the preprocessor runs in, say, cannot differ between the two). spin reads three kinds of
# label as exemptions: a state labelled progress... counts as progress (the cycles through it are
# hidden from the progress search, which must see every cycle), one labelled end... as a valid end
# state (a deadlock there is hidden from the safety searches), and one labelled accept... as
# accepting. The model must have none (a macro can make a label); nor may it define or undefine a
# word of Promela's own (`#define assert(x) skip` would make every property the searches check
# true), nor include a file, whose definitions this would not read; nor define or undefine a name
# this check defines for a search or a variant (#define NO_FOLD_CHECK would take an assertion out of
# every search), but to give it a default under its own #ifndef.
expanded_model() {  # DEFINES...
  local directives words labels expanded joined switches switch
  joined=$(sed -e ':joined' -e '/\\$/{N;s/\\\n//;b joined' -e '}' "$model")
  directives=$(grep -nE '^[[:space:]]*(#|%:)[[:space:]]*(include|include_next|import|define|undef)\b' <<<"$joined" || true)
  switches=$(printf '%s\n' "${searches[@]}" "${variants[@]}" | grep -oE -- '-D[A-Z_][A-Z0-9_]*' | sort -u)
  for switch in $switches; do
    switch=${switch#-D}
    words+=$(awk -v name="$switch" '
      $0 ~ "^[[:space:]]*(#|%:)[[:space:]]*(define|undef)[[:space:]]+" name "([^A-Za-z0-9_]|$)" &&
        previous !~ "^[[:space:]]*(#|%:)[[:space:]]*ifndef[[:space:]]+" name "([^A-Za-z0-9_]|$)" { print NR ":" $0 }
      { previous = $0 }' <<<"$joined")
  done
  words+=$(grep -E '(#|%:)[[:space:]]*(include|import)' <<<"$directives" || true)
  words+=$(grep -E '(#|%:)[[:space:]]*(define|undef)[[:space:]]+(active|assert|atomic|bit|bool|break|byte|c_code|c_decl|c_expr|c_state|c_track|chan|d_proctype|d_step|do|else|empty|enabled|eval|false|fi|for|full|goto|hidden|if|in|init|inline|int|len|local|ltl|mtype|nempty|never|nfull|notrace|np_|od|of|pc_value|pid|printf|printm|priority|proctype|provided|run|select|short|show|skip|timeout|trace|true|typedef|unless|unsigned|xr|xs|_last|_nr_pr|_pid)\b' <<<"$directives" || true)
  if [ -n "$words" ]; then
    echo "check-lock-model.sh: the model includes a file, makes a macro of a word of Promela's own or" \
      "defines a switch of this check's, which could empty the properties the searches check; the check" \
      "could not run:" >&2
    echo "$words" >&2
    exit 2
  fi
  expanded=$(cc -E -x c "$@" "$model") || { echo "COULD NOT RUN  the C preprocessor on $model" >&2; exit 2; }
  labels=$(grep -nE '(^|[^A-Za-z0-9_])(progress|end|accept)[A-Za-z0-9_]*[[:space:]]*:($|[^:=])' <<<"$expanded" || true)
  if [ -n "$labels" ]; then
    echo "check-lock-model.sh: the model has labels that would hide faults from the searches" \
      "(progress, end or accept); the check could not run:" >&2
    echo "$labels" >&2
    exit 2
  fi
  echo "$expanded"
}

variant_define=() only=
if [ -n "$variant" ]; then
  for each in "${variants[@]}"; do
    read -r name search defines <<<"$each"
    if [ "$name" = "$variant" ]; then
      read -r -a variant_define <<<"$defines"
      only=$search
    fi
  done
  [ -n "$only" ] || { echo "check-lock-model.sh: unknown variant '$variant'" >&2; exit 2; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check KIND DESCRIPTION DEFINES...
check() {
  local kind=$1 description=$2
  shift 2
  local defines=("$@" "${variant_define[@]}")
  local dir="$work/$kind${defines[*]// /}"
  mkdir -p "$dir"
  # spin looks for a counterexample's trail beside the model.
  expanded_model "${defines[@]}" >"$dir/rw_lock.pml"
  local started=$SECONDS
  local flags search
  # What the verifier must say it searched for (its summary's "+" lines): a liveness search without
  # a never claim, say, would search for nothing it names and report no error.
  local searched_for
  case "$kind" in
    safety) flags=(-DSAFETY) search=(-m10000000 "-w$hash_bits")
      searched_for=('assertion violations' 'invalid end states') ;;
    liveness) flags=(-DNFAIR=4) search=(-a -f -m10000000 "-w$hash_bits")
      searched_for=('never claim' 'acceptance +cycles') ;;
    progress) flags=(-DNP -DNFAIR=4) search=(-l -f -m10000000 "-w$hash_bits")
      searched_for=('non-progress cycles') ;;
    *) echo "check-lock-model.sh: no search of the kind $kind" >&2; exit 2 ;;
  esac
  if ! (cd "$dir" && spin -a rw_lock.pml >spin.txt 2>&1 &&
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
  local wanted
  for wanted in "${searched_for[@]}"; do
    if ! grep -qE "^[[:space:]]*${wanted}[[:space:]]+\+" "$dir/out.txt"; then
      printf 'DID NOT FINISH  %s (the verifier did not search for %s)\n' "$description" "$wanted"
      exit 2
    fi
  done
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

count=0
ran=0
for each in "${searches[@]}"; do
  count=$((count + 1))
  IFS='|' read -r id_kind description defines <<<"$each"
  read -r id kind <<<"$id_kind"
  [ -z "$only" ] || [ "$id" = "$only" ] || continue
  optimise=-O0 hash_bits=23
  [ "$count" -le "$cheap_searches" ] || { optimise=-O2 hash_bits=26; }
  read -r -a define_list <<<"$defines"
  check "$kind" "$description" "${define_list[@]}"
  ran=$((ran + 1))
done
[ "$ran" -gt 0 ] || { echo "check-lock-model.sh: no search ran: the check could not run" >&2; exit 2; }
if [ -n "$variant" ]; then
  echo "the $variant variant passed the search that must catch it"
else
  echo "the lock's model holds"
fi
