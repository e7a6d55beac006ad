#include "hub/rw_lock.hpp"

#include <mutex>

namespace kestravon {

void RwLock::lock_shared() {
  const std::lock_guard guard(mutex_);
  if (!writer_active_ && queued_writers_ == 0) {
    ++active_readers_;
    return;
  }
  // A writer holds the lock or waits for it: this reader goes in after that writer, with the
  // batch it lets in. The writer counts this reader as active on its behalf.
  ++waiting_readers_;
  const std::uint64_t batch = reader_batch_;
  do {
    readers_admitted_.wait(mutex_);
  } while (reader_batch_ == batch);
}

void RwLock::unlock_shared() {
  const std::lock_guard guard(mutex_);
  if (--active_readers_ == 0 && queued_writers_ > 0) {
    writer_may_enter_.notify_all();  // the writer whose ticket it is goes; the others sleep again
  }
}

void RwLock::lock() {
  const std::lock_guard guard(mutex_);
  const std::uint64_t ticket = next_writer_ticket_++;
  ++queued_writers_;
  while (writer_active_ || active_readers_ > 0 || writer_ticket_served_ != ticket) {
    writer_may_enter_.wait(mutex_);
  }
  --queued_writers_;
  writer_active_ = true;
}

void RwLock::unlock() {
  const std::lock_guard guard(mutex_);
  writer_active_ = false;
  ++writer_ticket_served_;
  if (waiting_readers_ > 0) {
    // The readers that queued behind this writer go next, all together, ahead of the next
    // writer; that one waits for them to finish.
    active_readers_ += waiting_readers_;
    waiting_readers_ = 0;
    ++reader_batch_;
    readers_admitted_.notify_all();
  } else if (queued_writers_ > 0) {
    writer_may_enter_.notify_all();
  }
}

}  // namespace kestravon
