/*
 * A model of RwLock (rw_lock.hpp, rw_lock.cpp) for the spin model checker; run it with
 * tools/check-lock-model.sh, which says what each run proves.
 *
 * The mapping: each atomic operation on state_ is one step here, on the three variables
 * `readers`, `writer` and `waiting` (reader_mask, writer_bit, waiting_bit). A failed
 * compare-and-swap that only rereads the state is folded into the step that finally succeeds or
 * gives up, which changes nothing another thread can see. Plain fields are touched only with
 * mutex_ held, so a few updates of them sit in one step with the state operation beside them.
 * mutex_ hands itself to the threads that wait for it in the order they came: it lets every
 * thread in eventually, which is all the liveness check assumes of the platform's mutex; its
 * unlock is one step, after which it touches nothing, as POSIX promises of a mutex. A condition
 * variable is a per-thread "asleep on" mark: wait lets go of mutex_ and sleeps in one step,
 * notify_all wakes every sleeper, and a woken thread takes mutex_ again before it looks at
 * anything. A sleeper may also wake with nobody having notified it, as the platform's condition
 * variables allow (platform/wait.hpp): SPURIOUS such wake-ups in all, at any sleeper and at any
 * moment. The budget is spent, not renewed, so a thread that no notify reaches still sleeps for
 * good once it is gone, and a lost wake-up shows as a deadlock or a waiter that never gets in.
 * The inline functions below carry the names of the member functions they model.
 *
 * Folding several C++ operations into one step is sound because of one invariant, which every
 * step that changes state_ asserts (STATE_CHANGE): while the waiting bit is set, only the thread
 * that holds mutex_ changes state_. So whatever the holder of mutex_ reads of state_ stays true
 * until it changes it itself.
 *
 * Memory ordering is not modelled: every step is sequentially consistent. The acquire and
 * release orders of the real code are left to ThreadSanitizer and the stress tests.
 *
 * Settings, as spin -D options:
 *   READERS=2 or 3   reader threads (default 2).
 *   WRITERS=2 or 3   writer threads (default 2). A writer that lets go in unlock_slowly wakes
 *                    the writers asleep behind it: with 2 writers that is one at most, so a
 *                    wake-up there that reaches one sleeping writer where all must wake shows only
 *                    with 3. (Behind readers both of 2 writers may sleep; the last reader out
 *                    wakes them.)
 *   SPURIOUS=N       spurious wake-ups in a whole run (default 1; 0 for none).
 *   FINITE=K         each thread takes the lock K times and stops; the thread whose unlock lets
 *                    go of the last hold destroys the lock as soon as its unlock returns, and any
 *                    later touch of the lock by anyone fails an assertion. Without FINITE every
 *                    thread takes and lets go of the lock forever.
 *   LIVENESS         with the endless threads: the claim that every thread that tries gets in.
 *   READER_PREFERENCE, TICKET_ON_LEAVE, READER_UNLOCK_OUTSIDE_MUTEX, READER_WAITS_ONCE,
 *   WAKE_ONE_WRITER, WRITERS_OUT_OF_ORDER, UNLOCK_SPINS_ON_STALE_STATE   known-bad changes (see
 *                    below), kept so that the checks are seen to catch them.
 *   NO_FOLD_CHECK    leaves the folding invariant's assertion out, so that a variant that breaks
 *                    it is seen to be caught by another check as well.
 *   NO_BYPASS_CHECK  leaves the bounded-bypass assertions out, so that a variant that breaks them
 *                    is seen to be caught by the liveness claim.
 *
 * With FINITE, every thread stops after its rounds: the lock as it is then has no cycle of states
 * at all, and spin's search for non-progress cycles (pan -l), with no progress label anywhere in
 * this file, finds any cycle, such as a thread running for ever inside an operation.
 * tools/check-lock-model.sh refuses a model with a progress label, which would exempt the cycles
 * through it.
 */

#ifndef READERS
#define READERS 2
#endif
#ifndef WRITERS
#define WRITERS 2
#endif
#ifndef SPURIOUS
#define SPURIOUS 1
#endif
#define THREADS (READERS + WRITERS)
#define WRITER_TICKETS (WRITERS + 1)  /* writer tickets wrap: more than WRITERS */
#define FREE 255          /* mutex_ has no owner */

#define NOBODY 0
#define READERS_ADMITTED 1
#define WRITER_MAY_ENTER 2

/* state_ */
byte readers = 0;
bool writer = false;
bool waiting = false;

/* mutex_ and the two condition variables */
byte mutex_owner = FREE;
byte mutex_queue[THREADS];  /* who waits for mutex_, first come first */
byte mutex_queued = 0;
byte asleep_on[THREADS];
byte spurious_left = SPURIOUS;

/* The fields behind mutex_ */
byte waiting_readers = 0;
byte queued_writers = 0;
bit reader_batch = 0;  /* increments at most once while any reader waits: one bit tells */
byte next_writer_ticket = 0;
byte writer_ticket_served = 0;

/* Ghost variables: what the checks look at, not part of the lock */
byte inside_readers = 0;
byte inside_writers = 0;
#ifdef LIVENESS
bool trying[THREADS];  /* between calling lock() or lock_shared() and its return */
#define TRYING(yes) trying[_pid] = yes
#else
#define TRYING(yes) skip
#endif
/* Reader batches let in since the last writer went in, or since writers began to queue: the most
 * that any writer now queued has seen pass it. */
byte batches_passed = 0;
/* Writers let in since readers began to queue: the most that any reader now queued has seen pass
 * it, since all of them go in together. */
byte writers_passed = 0;
/* Writers in lock_slowly, in the order they took their tickets: they must go in in this order. */
byte arrived_writers[WRITERS];
byte arrived_count = 0;
bool destroyed = false;
byte released = 0;             /* holds let go of, with FINITE */

/* Every step that reads or writes the lock's memory asserts that it still exists. */
#define TOUCH assert(!destroyed)
/* Every step that changes state_ asserts, before the change, the invariant behind the folding. */
#ifdef NO_FOLD_CHECK
#define STATE_CHANGE skip
#else
#define STATE_CHANGE assert(!waiting || mutex_owner == _pid)
#endif

/* Locals every thread has; reset after use so that equal states are equal. */
#define LOCALS \
  byte my_ticket = 0; bit my_batch = 0; byte before = 0; \
  bool got_in = false; bool done = false; bool saw_writer = false; bool last = false; byte t = 0; \
  byte sleepers = 0

inline mutex_lock() {
  atomic {
    TOUCH;
    if
    :: mutex_owner == FREE -> mutex_owner = _pid
    :: else -> mutex_queue[mutex_queued] = _pid; mutex_queued++
    fi
  };
  atomic { mutex_owner == _pid -> TOUCH }
}

/* Part of a step: hands mutex_ to the first thread waiting for it, if any. */
inline mutex_hand_on() {
  if
  :: mutex_queued == 0 -> mutex_owner = FREE
  :: else ->
     mutex_owner = mutex_queue[0];
     t = 1;
     do
     :: t < mutex_queued -> mutex_queue[t - 1] = mutex_queue[t]; t++
     :: else -> break
     od;
     mutex_queued--;
     mutex_queue[mutex_queued] = 0;
     t = 0
  fi
}

inline mutex_unlock() {
  atomic { TOUCH; mutex_hand_on() }
}

/* With mutex_ held: lets go of it and sleeps; once woken, by a notify or spuriously, takes
 * mutex_ again. */
inline condition_wait(condition) {
  atomic { TOUCH; asleep_on[_pid] = condition; mutex_hand_on() };
  if
  :: asleep_on[_pid] == NOBODY
  :: atomic { asleep_on[_pid] != NOBODY && spurious_left > 0 -> spurious_left--; asleep_on[_pid] = NOBODY }
  fi;
  mutex_lock()
}

/* Part of a step: wakes every thread asleep on condition. */
inline notify_all(condition) {
  t = 0;
  do
  :: t < THREADS -> if :: asleep_on[t] == condition -> asleep_on[t] = NOBODY :: else -> skip fi; t++
  :: else -> break
  od;
  t = 0
}

#ifdef WAKE_ONE_WRITER
/* Part of a step: wakes one thread asleep on condition, if any, whichever it is. */
inline notify_one(condition) {
  t = 0;
  do
  :: t < THREADS -> if :: asleep_on[t] == condition -> sleepers++ :: else -> skip fi; t++
  :: else -> break
  od;
  t = 0;
  do
  :: sleepers == 0 -> break
  :: sleepers > 0 && asleep_on[t] != condition -> t++
  :: sleepers > 0 && asleep_on[t] == condition ->
     if
     :: asleep_on[t] = NOBODY; break
     :: sleepers > 1 -> sleepers--; t++  /* not this one: a later one */
     fi
  od;
  t = 0; sleepers = 0
}
#endif

/* Part of a step: a writer in lock_slowly has its ticket. */
inline writer_arrives() {
  arrived_writers[arrived_count] = _pid;
  arrived_count++
}

/* Part of a step: a writer goes in from lock_slowly; it must be the first to have arrived. */
inline writer_leaves_queue() {
  assert(arrived_count > 0 && arrived_writers[0] == _pid);
  t = 1;
  do
  :: t < arrived_count -> arrived_writers[t - 1] = arrived_writers[t]; t++
  :: else -> break
  od;
  arrived_count--;
  arrived_writers[arrived_count] = 0;
  t = 0
}

/* Part of a step: readers go in as one batch. While a writer waits, at most one batch may go in
 * before the next writer does. */
#ifdef NO_BYPASS_CHECK
#define BYPASS_CHECK(passed) skip
#else
#define BYPASS_CHECK(passed) assert(passed <= 1)
#endif
inline batch_goes_in() {
  if
  :: queued_writers > 0 -> batches_passed++; BYPASS_CHECK(batches_passed)
  :: else -> skip
  fi
}

/* Part of a step: a writer goes in. While a reader waits, at most one writer may go in. */
inline writer_goes_in() {
  batches_passed = 0;
  if
  :: waiting_readers > 0 -> writers_passed++; BYPASS_CHECK(writers_passed)
  :: else -> skip
  fi
}

/* Part of the step that lets go of a hold. */
inline hold_let_go() {
#ifdef FINITE
  released++;
  last = (released == THREADS * FINITE)
#else
  skip
#endif
}

/* clear_waiting_if_nobody_waits(), with mutex_ held */
inline clear_waiting_if_nobody_waits() {
  atomic {
    TOUCH;
    if
    :: queued_writers == 0 && waiting_readers == 0 -> STATE_CHANGE; waiting = false
    :: else -> skip
    fi
  }
}

inline lock_shared_slowly() {
  mutex_lock();
  atomic { TOUCH; STATE_CHANGE; saw_writer = writer; waiting = true };  /* fetch_or(waiting_bit) */
  if
#ifdef READER_PREFERENCE
  /* Known bad: a reader goes in whenever no writer holds the lock, past waiting writers. */
  :: atomic { !saw_writer -> TOUCH; STATE_CHANGE; readers++; batch_goes_in() };
#else
  :: atomic { !saw_writer && queued_writers == 0 -> TOUCH; STATE_CHANGE; readers++; batch_goes_in() };
#endif
     clear_waiting_if_nobody_waits();
     mutex_unlock()
  :: else ->
     atomic {
       TOUCH;
       if
       :: waiting_readers == 0 -> writers_passed = 0
       :: else -> skip
       fi;
       waiting_readers++; my_batch = reader_batch
     };
#ifdef READER_WAITS_ONCE
     /* Known bad: the reader goes in after one wake-up without looking whether its batch was
      * let in, which a spurious wake-up turns into a reader beside the writer. */
     condition_wait(READERS_ADMITTED);
#else
     do
     :: condition_wait(READERS_ADMITTED);
        if
        :: atomic { reader_batch != my_batch -> TOUCH }; break
        :: atomic { reader_batch == my_batch -> TOUCH }
        fi
     od;
#endif
     clear_waiting_if_nobody_waits();
     mutex_unlock()
  fi;
  saw_writer = false; my_batch = 0
}

inline lock_shared() {
  atomic {
    TOUCH;
    if
    :: !writer && !waiting -> STATE_CHANGE; readers++; batch_goes_in(); got_in = true
    :: else -> got_in = false
    fi
  };
  if
  :: got_in -> got_in = false
  :: else -> lock_shared_slowly()
  fi
}

#ifdef READER_UNLOCK_OUTSIDE_MUTEX
/* Known bad: the reader lets go first and takes mutex_ afterwards to wake a writer, by when
 * that writer may have taken the lock, let go and destroyed it. Letting go while the waiting bit
 * is set, without mutex_, also breaks the invariant that the folding rests on. */
inline unlock_shared() {
  atomic { TOUCH; STATE_CHANGE; done = waiting; before = readers; readers--; hold_let_go() };
  if
  :: done && before == 1 ->
     mutex_lock();
     atomic { TOUCH; notify_all(WRITER_MAY_ENTER) };
     mutex_unlock()
  :: else -> skip
  fi;
  done = false; before = 0
}
#else
inline unlock_shared() {
  do
  :: atomic {
       TOUCH;
       if
       :: !waiting -> STATE_CHANGE; readers--; hold_let_go(); done = true
       :: else -> done = false
       fi
     };
     if
     :: done -> break
     :: else ->
#ifdef UNLOCK_SPINS_ON_STALE_STATE
        /* Known bad: the retry no longer reads the state again, so once the waiting bit the
         * reader saw is cleared, it takes the slow path again and again, forever, without
         * letting go. Nobody else is blocked by it, so only a search for threads that run
         * without progress sees it. */
        do
        :: true ->
#endif
        /* unlock_shared_slowly() */
        mutex_lock();
        atomic {
          TOUCH;
          if
          :: waiting -> STATE_CHANGE; before = readers; readers--; hold_let_go(); done = true
          :: else -> done = false
          fi
        };
        atomic {
          TOUCH;
          if
          :: done && before == 1 && queued_writers > 0 -> notify_all(WRITER_MAY_ENTER)
          :: else -> skip
          fi
        };
        mutex_unlock();
#ifdef UNLOCK_SPINS_ON_STALE_STATE
           if
           :: done -> break
           :: else -> skip
           fi
        od;
#endif
        if
        :: done -> break
        :: else -> skip
        fi
     fi
  od;
  done = false; before = 0
}
#endif

inline lock_slowly() {
  mutex_lock();
  atomic {
    TOUCH; STATE_CHANGE; waiting = true;
    my_ticket = next_writer_ticket; next_writer_ticket = (next_writer_ticket + 1) % WRITER_TICKETS;
    if
    :: queued_writers == 0 -> batches_passed = 0
    :: else -> skip
    fi;
    queued_writers++;
    writer_arrives()
  };
#ifdef WRITERS_OUT_OF_ORDER
  /* Known bad: a woken writer goes in whenever the lock is free, whether or not its turn. */
  do
  :: atomic { (writer || readers > 0) -> TOUCH }; condition_wait(WRITER_MAY_ENTER)
  :: atomic { !(writer || readers > 0) -> TOUCH }; break
  od;
#else
  do
  :: atomic { (writer || readers > 0 || writer_ticket_served != my_ticket) -> TOUCH };
     condition_wait(WRITER_MAY_ENTER)
  :: atomic { !(writer || readers > 0 || writer_ticket_served != my_ticket) -> TOUCH }; break
  od;
#endif
  atomic {
    TOUCH; queued_writers--;
#ifndef TICKET_ON_LEAVE
    writer_ticket_served = (writer_ticket_served + 1) % WRITER_TICKETS
#endif
  };
  /* fetch_or(writer_bit) */
  atomic { TOUCH; STATE_CHANGE; writer = true; writer_goes_in(); writer_leaves_queue() };
  clear_waiting_if_nobody_waits();
  mutex_unlock();
  my_ticket = 0
}

inline lock() {
  atomic {
    TOUCH;
    if
    :: !writer && readers == 0 && !waiting -> STATE_CHANGE; writer = true; writer_goes_in(); got_in = true
    :: else -> got_in = false
    fi
  };
  if
  :: got_in -> got_in = false
  :: else -> lock_slowly()
  fi
}

inline unlock_slowly() {
  mutex_lock();
  atomic { TOUCH; STATE_CHANGE; writer = false; hold_let_go() };  /* fetch_and(~writer_bit) */
#ifdef TICKET_ON_LEAVE
  /* Known bad: the next writer's turn comes when a writer leaves, also one that came in by the
   * fast path without a ticket, which skips the turn of a writer that waits. */
  atomic { TOUCH; writer_ticket_served = (writer_ticket_served + 1) % WRITER_TICKETS };
#endif
  if
  :: atomic {
       waiting_readers > 0 ->
       TOUCH; STATE_CHANGE; readers = readers + waiting_readers; waiting_readers = 0;
       reader_batch = 1 - reader_batch; batch_goes_in(); writers_passed = 0;
       notify_all(READERS_ADMITTED)
     }
#ifdef WAKE_ONE_WRITER
  /* Known bad: one sleeping writer is woken, which need not be the one whose turn it is; that
   * one sleeps again, and the writer whose turn it is sleeps on. Only a third writer shows it:
   * with two, at most one other writer sleeps while a writer lets go. */
  :: atomic { waiting_readers == 0 && queued_writers > 0 -> TOUCH; notify_one(WRITER_MAY_ENTER) }
#else
  :: atomic { waiting_readers == 0 && queued_writers > 0 -> TOUCH; notify_all(WRITER_MAY_ENTER) }
#endif
  :: atomic { waiting_readers == 0 && queued_writers == 0 -> TOUCH }
  fi;
  mutex_unlock()
}

inline unlock() {
  atomic {
    TOUCH;
    if
    :: writer && readers == 0 && !waiting -> STATE_CHANGE; writer = false; hold_let_go(); done = true
    :: else -> done = false
    fi
  };
  if
  :: done -> done = false
  :: else -> unlock_slowly()
  fi
}

/* Inside the lock: who else is there. */
inline reader_inside() {
  atomic { inside_readers++; assert(inside_writers == 0) };
  inside_readers--
}

inline writer_inside() {
  atomic { inside_writers++; assert(inside_writers == 1 && inside_readers == 0) };
  inside_writers--
}

#ifdef FINITE
active [READERS] proctype Reader() {
  LOCALS; byte round = 0;
  do
  :: round < FINITE ->
     lock_shared(); reader_inside(); unlock_shared();
     round++
  :: else -> break
  od;
  if
  :: last -> destroyed = true
  :: else -> skip
  fi
}

active [WRITERS] proctype Writer() {
  LOCALS; byte round = 0;
  do
  :: round < FINITE ->
     lock(); writer_inside(); unlock();
     round++
  :: else -> break
  od;
  if
  :: last -> destroyed = true
  :: else -> skip
  fi
}
#else
active [READERS] proctype Reader() {
  LOCALS;
  do
  :: TRYING(true); lock_shared(); TRYING(false); reader_inside(); unlock_shared()
  od
}

active [WRITERS] proctype Writer() {
  LOCALS;
  do
  :: TRYING(true); lock(); TRYING(false); writer_inside(); unlock()
  od
}

#ifdef LIVENESS
/* Every thread that tries to take the lock gets in. */
#define GETS_IN(p) []<>!trying[p]
#if THREADS == 4
ltl everyone_gets_in { GETS_IN(0) && GETS_IN(1) && GETS_IN(2) && GETS_IN(3) }
#elif THREADS == 5
ltl everyone_gets_in { GETS_IN(0) && GETS_IN(1) && GETS_IN(2) && GETS_IN(3) && GETS_IN(4) }
#else
ltl everyone_gets_in {
  GETS_IN(0) && GETS_IN(1) && GETS_IN(2) && GETS_IN(3) && GETS_IN(4) && GETS_IN(5)
}
#endif
#endif
#endif
