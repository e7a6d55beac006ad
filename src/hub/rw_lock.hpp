// RwLock: the reader-writer lock behind SharedLocked, with shared and exclusive modes and nothing
// more (no recursion, no timeouts, no poisoned state). Usable with std::shared_lock and
// std::unique_lock. Any thread may take it; the thread that took it lets go of it.
//
// Phase-fair: readers and writers take turns, so neither side can shut the other out. A writer
// waits for the readers that hold the lock when it arrives, never for readers that come after it,
// and for the writers queued before it, each of which lets in at most one batch of readers. A
// reader waits for at most the writer holding the lock or first in line, and then goes in
// together with every reader that waited beside it. Readers overlap one another; writers that
// had to wait go in the order they arrived.
//
// While nobody waits, lock() and unlock() are one compare-and-swap each on a state word, and
// lock_shared() and unlock_shared() a read of it and a compare-and-swap (again, should another
// reader have changed it in between). Once anybody must wait, newcomers go through a mutex and
// condition variables, where the rules above are kept.
//
// Like a mutex, the lock may be destroyed by a thread as soon as that thread has let go of it and
// knows that nobody else will take it again, even while the thread that let go before it is still
// returning from its unlock: no unlock touches the lock once another thread may take it.
//
// rw_lock.pml models this algorithm, and tools/check-lock-model.sh has spin explore every
// interleaving of 2 or 3 readers with 2 writers and of 2 readers with 3 writers, where a sleeper
// may also wake with nobody having notified it (once in a run, at any sleeper and any moment).
// For those sizes, a bound and not a proof for more threads, it checks mutual exclusion; no
// deadlock; that writers that had to wait go in the order in which they queued under the mutex;
// that while a writer waits at most one reader batch goes in before the next writer, and while a
// reader waits at most one writer goes in; that nothing touches the lock after the last holder
// destroys it; for 2 readers and 2 writers, that every waiter gets in (under weak fairness, with a
// mutex that lets each thread in eventually); and, for 2 readers and 2 writers taking the lock once
// each, that no thread runs for ever inside a lock or an unlock without it returning (under weak
// fairness: no non-progress cycle). It does not model memory ordering: each
// atomic operation is one step of a sequentially consistent machine. The acquire and release
// orders are left to ThreadSanitizer and the stress tests (tests/concurrency_stress_test.cpp,
// tests/rw_lock_test.cpp).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wait.hpp"

namespace kestravon {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;
  RwLock(RwLock&&) = delete;
  RwLock& operator=(RwLock&&) = delete;
  ~RwLock() = default;

  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  friend struct RwLockTestPeer;  // tests/rw_lock_test.cpp: counts who waits, under mutex_

  static constexpr std::uint32_t writer_bit = 1U << 31;
  static constexpr std::uint32_t waiting_bit = 1U << 30;
  static constexpr std::uint32_t reader_mask = waiting_bit - 1;

  void lock_shared_slowly();
  [[nodiscard]] bool unlock_shared_slowly();  // false: nobody waits any more, nothing was done
  void lock_slowly();
  void unlock_slowly();
  void clear_waiting_if_nobody_waits();  // with mutex_ held

  // Readers inside (or let in), writer_bit and waiting_bit: see rw_lock.cpp.
  std::atomic<std::uint32_t> state_{0};
  // The slow path: taken only by someone who must wait or let waiters in.
  platform::Mutex mutex_;  // guards every field below
  platform::Condition readers_admitted_;
  platform::Condition writer_may_enter_;
  std::uint32_t waiting_readers_ = 0;       // queued behind a writer
  std::uint32_t queued_writers_ = 0;        // arrived, not yet holding the lock
  std::uint64_t reader_batch_ = 0;          // advanced each time waiting readers are let in
  std::uint64_t next_writer_ticket_ = 0;    // handed to the next writer that arrives
  std::uint64_t writer_ticket_served_ = 0;  // the ticket whose turn it is
};

}  // namespace kestravon
