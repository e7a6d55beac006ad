#include "hub/rw_lock.hpp"

#include <mutex>

namespace kestravon {

// The state word: how many readers hold the lock (or have been let in), whether a writer holds
// it, and whether anyone is in the slow path (waiting, or let in and not yet out of it). While
// nobody is, taking and letting go of the lock is one compare-and-swap each (after a read of the
// state, for readers); once somebody is, every newcomer goes through mutex_, so the slow path
// alone decides who goes next.
//
// The waiting bit is set and cleared only with mutex_ held. So while a thread holds mutex_ and
// sees the bit set, nobody can take the lock without mutex_ either, and an unlock that lets go
// of the lock under mutex_ touches nothing more than mutex_'s own unlock afterwards. That is what
// lets the last thread to take the lock destroy it as soon as it lets go, provided mutex_ may
// itself be destroyed once it is free: POSIX requires that of its mutexes, and Windows documents
// that an unlocked SRW lock with no waiters may be dropped without clean-up. The lock's model in
// rw_lock.pml checks this together with the phase-fair rules (tools/check-lock-model.sh).

void RwLock::lock_shared() {
  std::uint32_t state = state_.load(std::memory_order_relaxed);
  while ((state & (writer_bit | waiting_bit)) == 0) {
    if (state_.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return;
    }
  }
  lock_shared_slowly();
}

void RwLock::unlock_shared() {
  std::uint32_t state = state_.load(std::memory_order_relaxed);
  for (;;) {
    if ((state & waiting_bit) == 0) {
      if (state_.compare_exchange_weak(state, state - 1, std::memory_order_release,
                                       std::memory_order_relaxed)) {
        return;
      }
    } else if (unlock_shared_slowly()) {
      return;
    } else {
      state = state_.load(std::memory_order_relaxed);
    }
  }
}

void RwLock::lock() {
  std::uint32_t expected = 0;
  if (state_.compare_exchange_strong(expected, writer_bit, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
    return;
  }
  lock_slowly();
}

void RwLock::unlock() {
  std::uint32_t expected = writer_bit;
  if (state_.compare_exchange_strong(expected, 0, std::memory_order_release,
                                     std::memory_order_relaxed)) {
    return;
  }
  unlock_slowly();
}

bool RwLock::unlock_shared_slowly() {
  const std::lock_guard guard(mutex_);
  if ((state_.load(std::memory_order_relaxed) & waiting_bit) == 0) {
    return false;  // whoever set the bit has gone: the fast path will do
  }
  const std::uint32_t before = state_.fetch_sub(1, std::memory_order_release);
  if ((before & reader_mask) == 1 && queued_writers_ > 0) {
    writer_may_enter_.notify_all();  // the last reader out, and a writer waits for exactly that
  }
  return true;
}

void RwLock::lock_shared_slowly() {
  const std::lock_guard guard(mutex_);
  const std::uint32_t state = state_.fetch_or(waiting_bit);
  if ((state & writer_bit) == 0 && queued_writers_ == 0) {
    // The writer that sent us here has gone, and none waits: go in at once.
    state_.fetch_add(1);
    clear_waiting_if_nobody_waits();
    return;
  }
  // A writer holds the lock or waits for it: this reader goes in after that writer, with the
  // batch it lets in. The writer counts this reader in on its behalf.
  ++waiting_readers_;
  const std::uint64_t batch = reader_batch_;
  do {
    readers_admitted_.wait(mutex_);
  } while (reader_batch_ == batch);
  // The writer that let this batch in left the waiting bit set, so that nobody could take the
  // lock past mutex_ before that writer was done with it.
  clear_waiting_if_nobody_waits();
}

void RwLock::lock_slowly() {
  const std::lock_guard guard(mutex_);
  state_.fetch_or(waiting_bit);
  const std::uint64_t ticket = next_writer_ticket_++;
  ++queued_writers_;
  // New readers now queue behind this writer; it waits for the ones inside and for the writers
  // queued before it.
  while ((state_.load() & (writer_bit | reader_mask)) != 0 || writer_ticket_served_ != ticket) {
    writer_may_enter_.wait(mutex_);
  }
  --queued_writers_;
  ++writer_ticket_served_;  // the next queued writer is next in line, once this one lets go
  state_.fetch_or(writer_bit);
  clear_waiting_if_nobody_waits();
}

void RwLock::unlock_slowly() {
  // Someone waits: the waiting bit made the fast path fail, and nobody who waits can stop waiting
  // while this writer holds the lock. The bit stays set until this function has let go of mutex_,
  // so nobody takes the lock before then.
  const std::lock_guard guard(mutex_);
  state_.fetch_and(~writer_bit);
  if (waiting_readers_ > 0) {
    // The readers that queued behind this writer go next, all together, ahead of the next
    // writer; that one waits for them to finish.
    state_.fetch_add(waiting_readers_);
    waiting_readers_ = 0;
    ++reader_batch_;
    readers_admitted_.notify_all();
  } else if (queued_writers_ > 0) {
    writer_may_enter_.notify_all();  // the writer whose ticket it is goes; the others sleep again
  }
}

void RwLock::clear_waiting_if_nobody_waits() {
  if (queued_writers_ == 0 && waiting_readers_ == 0) {
    state_.fetch_and(~waiting_bit);
  }
}

}  // namespace kestravon
