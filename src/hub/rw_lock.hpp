// RwLock: the reader-writer lock behind SharedLocked, with shared and exclusive modes and nothing
// more (no recursion, no timeouts, no poisoned state). Usable with std::shared_lock and
// std::unique_lock. Any thread may take it; the thread that took it lets go of it.
//
// Phase-fair: readers and writers take turns, so neither side can shut the other out. A writer
// waits for the readers that hold the lock when it arrives, never for readers that come after it,
// and for the writers queued before it, each of which lets in at most one batch of readers. A
// reader waits for at most the writer holding the lock or first in line, and then goes in
// together with every reader that waited beside it. Readers overlap one another; writers go in
// the order they arrived.
#pragma once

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
  platform::Mutex mutex_;  // guards every field below; held only for a few instructions
  platform::Condition readers_admitted_;
  platform::Condition writer_may_enter_;
  std::uint32_t active_readers_ = 0;   // holding the lock, or admitted and about to wake
  std::uint32_t waiting_readers_ = 0;  // queued behind a writer
  std::uint32_t queued_writers_ = 0;   // arrived, not yet holding the lock
  bool writer_active_ = false;
  std::uint64_t reader_batch_ = 0;          // advanced each time waiting readers are let in
  std::uint64_t next_writer_ticket_ = 0;    // handed to the next writer that arrives
  std::uint64_t writer_ticket_served_ = 0;  // the ticket whose turn it is
};

}  // namespace kestravon
