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

#include <pthread.h>

// POSIX threads' own mutex and condition variable, which report errors as codes: std::mutex and
// std::condition_variable throw std::system_error, whose classes and error categories a static
// program would carry and relocate at every start. With the default mutex type, lock and unlock
// fail only when misused, and wait only when the mutex is not held; none of those happens here.
namespace kestravon::platform {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  Mutex(Mutex&&) = delete;
  Mutex& operator=(Mutex&&) = delete;
  ~Mutex() { (void)pthread_mutex_destroy(&mutex_); }

  void lock() noexcept { (void)pthread_mutex_lock(&mutex_); }
  void unlock() noexcept { (void)pthread_mutex_unlock(&mutex_); }

 private:
  friend class Condition;
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class Condition {
 public:
  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  Condition(Condition&&) = delete;
  Condition& operator=(Condition&&) = delete;
  ~Condition() { (void)pthread_cond_destroy(&condition_); }

  // Lets go of mutex (held by the caller), sleeps until notified, and takes mutex again. May
  // return without a notification: callers wait in a loop on their own condition.
  void wait(Mutex& mutex) noexcept { (void)pthread_cond_wait(&condition_, &mutex.mutex_); }
  void notify_one() noexcept { (void)pthread_cond_signal(&condition_); }
  void notify_all() noexcept { (void)pthread_cond_broadcast(&condition_); }

 private:
  pthread_cond_t condition_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace kestravon::platform

#endif
