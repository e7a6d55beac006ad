// RwLock on its own: it may be destroyed by whoever takes it last, the moment that thread has
// let go, while the thread that handed it over may still be inside its unlock. POSIX promises
// this of a mutex and std::mutex users rely on it; a reference count that drops to zero right
// after an unlock (SharedLocked's last handle) does exactly this.
#include "hub/rw_lock.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

namespace kestravon {
namespace {

enum class Mode : unsigned char { shared, exclusive };

void take(RwLock& lock, Mode mode) {
  if (mode == Mode::shared) {
    lock.lock_shared();
  } else {
    lock.lock();
  }
}

void let_go(RwLock& lock, Mode mode) {
  if (mode == Mode::shared) {
    lock.unlock_shared();
  } else {
    lock.unlock();
  }
}

struct HandOverCase {
  const char* name;
  Mode first;  // holds the lock, then lets go while the other waits for it
  Mode last;   // waits, takes the lock, lets go and destroys it at once
};

constexpr auto hand_over_cases = std::to_array<HandOverCase>({
    {"a reader hands over to a writer", Mode::shared, Mode::exclusive},
    {"a writer hands over to a reader", Mode::exclusive, Mode::shared},
    {"a writer hands over to a writer", Mode::exclusive, Mode::exclusive},
});

// A build setting: fewer under an emulator, where every round costs far more.
#ifndef KESTRAVON_HAND_OVER_ROUNDS
#define KESTRAVON_HAND_OVER_ROUNDS 100000
#endif
constexpr int hand_over_rounds = KESTRAVON_HAND_OVER_ROUNDS;

// Spins until flag reaches round.
void await(const std::atomic<int>& flag, int round) {
  while (flag.load(std::memory_order_acquire) != round) {
  }
}

// Spins until flag reaches round; a thread that has not got there in a generous time is stuck
// for good, and the process ends with the reason rather than hang.
void await_or_abort(const std::atomic<int>& flag, int round, const char* stuck) {
  const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (flag.load(std::memory_order_acquire) != round) {
    if (std::chrono::steady_clock::now() > give_up_at) {
      std::fprintf(stderr, "round %d: %s\n", round, stuck);
      std::abort();
    }
  }
}

// Each round builds a lock in the same storage. The first thread takes it; the last thread
// starts to wait for it; the first lets go after a delay that varies from round to round, so
// over many rounds its unlock meets every stage of the other's wait. The last thread then takes
// the lock, lets go, destroys it and fills its bytes with ones, as a reused allocation might. An
// unlock that still reaches for the lock afterwards finds a mutex that reads as held by someone
// and a garbled condition variable: it never returns (or crashes), which the watchdog reports.
TEST(RwLock, MayBeDestroyedAsSoonAsItsLastHolderHasLetGo) {
  for (const HandOverCase& row : hand_over_cases) {
    SCOPED_TRACE(row.name);
    alignas(RwLock) std::array<std::byte, sizeof(RwLock)> storage{};
    RwLock* lock = nullptr;  // published by `built`
    std::atomic<int> built{-1};
    std::atomic<int> first_holds{-1};
    std::atomic<int> last_waits{-1};
    std::atomic<int> first_done{-1};

    std::thread first([&] {
      for (int round = 0; round < hand_over_rounds; ++round) {
        await(built, round);
        take(*lock, row.first);
        first_holds.store(round, std::memory_order_release);
        await(last_waits, round);
        for (int spin = round % 512; spin > 0; --spin) {
          std::atomic_signal_fence(std::memory_order_seq_cst);  // a delay the compiler keeps
        }
        let_go(*lock, row.first);
        first_done.store(round, std::memory_order_release);
      }
    });

    for (int round = 0; round < hand_over_rounds; ++round) {
      // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives in `storage`, ended by destroy_at
      lock = ::new (static_cast<void*>(storage.data())) RwLock;
      built.store(round, std::memory_order_release);
      await(first_holds, round);
      last_waits.store(round, std::memory_order_release);
      take(*lock, row.last);
      let_go(*lock, row.last);
      std::destroy_at(lock);
      storage.fill(std::byte{0xFF});
      await_or_abort(first_done, round,
                     "the first holder's unlock did not return: it touched the "
                     "lock after the last holder had destroyed it");
    }
    first.join();
  }
}

}  // namespace
}  // namespace kestravon
