// RwLock: the reader-writer lock behind SharedLocked, with shared and exclusive modes and nothing
// more (no recursion, no timeouts, no poisoned state). Usable with std::shared_lock and
// std::unique_lock.
//
// On Windows it is the system's slim reader-writer lock. std::shared_mutex there rests on
// MinGW-w64's winpthreads rwlock, which sets up a statically initialised lock lazily on its first
// use; when several threads make that first use at once, a writer can end up holding the lock
// beside others. A record handed to several threads as soon as it is made meets exactly that.
#pragma once

#if defined(_WIN32)

namespace kestravon {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;
  RwLock(RwLock&&) = delete;
  RwLock& operator=(RwLock&&) = delete;
  ~RwLock() = default;  // an SRW lock needs no clean-up

  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

 private:
  void* state_ = nullptr;  // an SRWLOCK, which is one pointer; zero is its initial state
};

}  // namespace kestravon

#else

#include <shared_mutex>

namespace kestravon {

using RwLock = std::shared_mutex;

}  // namespace kestravon

#endif
