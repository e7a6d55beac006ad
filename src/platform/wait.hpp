// Mutex and Condition: the blocking primitives the hub's reader-writer lock is built from, one
// implementation per platform. Neither allocates, and both are ready as constructed.
//
// On Windows they are the system's slim reader-writer lock and condition variable, whose initial
// state is all zero bits. The standard library's there rests on MinGW-w64's winpthreads, which
// sets up a statically initialised object lazily on its first use; several threads making that
// first use at once on a brand-new record is exactly what the hub's records meet.
#pragma once

#if defined(_WIN32)

namespace kestravon::platform {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  Mutex(Mutex&&) = delete;
  Mutex& operator=(Mutex&&) = delete;
  ~Mutex() = default;  // an SRW lock needs no clean-up

  void lock() noexcept;
  void unlock() noexcept;

 private:
  friend class Condition;
  void* state_ = nullptr;  // an SRWLOCK, which is one pointer
};

class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  Condition(Condition&&) = delete;
  Condition& operator=(Condition&&) = delete;
  ~Condition() = default;  // a condition variable needs no clean-up

  // Lets go of mutex (held by the caller), sleeps until notified, and takes mutex again. May
  // return without a notification: callers wait in a loop on their own condition.
  void wait(Mutex& mutex) noexcept;
  void notify_one() noexcept;
  void notify_all() noexcept;

 private:
  void* state_ = nullptr;  // a CONDITION_VARIABLE, which is one pointer
};

}  // namespace kestravon::platform

#else

#include <condition_variable>
#include <mutex>

namespace kestravon::platform {

class Mutex {
 public:
  void lock() { mutex_.lock(); }
  void unlock() noexcept { mutex_.unlock(); }

 private:
  friend class Condition;
  std::mutex mutex_;
};

class Condition {
 public:
  // Lets go of mutex (held by the caller), sleeps until notified, and takes mutex again. May
  // return without a notification: callers wait in a loop on their own condition.
  void wait(Mutex& mutex) {
    std::unique_lock held(mutex.mutex_, std::adopt_lock);
    condition_.wait(held);
    (void)held.release();  // still held: the caller's guard lets go of it
  }
  void notify_one() noexcept { condition_.notify_one(); }
  void notify_all() noexcept { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

}  // namespace kestravon::platform

#endif
