// RwLock on its own: who gets in, in which order, when several threads wait at once; and that it
// may be destroyed by whoever takes it last, the moment that thread has let go, while the thread
// that handed it over may still be inside its unlock. POSIX promises this of a mutex and
// std::mutex users rely on it; a reference count that drops to zero right after an unlock
// (SharedLocked's last handle) does exactly this.
#include "hub/rw_lock.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kestravon {

// Sees how many threads wait inside the lock, so that a test can queue them in a known order.
struct RwLockTestPeer {
  struct Waiting {
    std::uint32_t readers = 0;
    std::uint32_t writers = 0;
    bool operator==(const Waiting&) const = default;
  };
  static Waiting waiting(RwLock& lock) {
    const std::lock_guard guard(lock.mutex_);
    return {.readers = lock.waiting_readers_, .writers = lock.queued_writers_};
  }
};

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

// Ends the process with a reason once `progress` has stood still for a generous time: a thread
// stuck for good in the lock would otherwise hang the test until CTest's timeout, saying nothing.
class Watchdog {
 public:
  Watchdog(const std::atomic<int>& progress, std::string stuck)
      : progress_(progress), stuck_(std::move(stuck)), thread_([this] { watch(); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  Watchdog(Watchdog&&) = delete;
  Watchdog& operator=(Watchdog&&) = delete;
  ~Watchdog() {
    {
      const std::lock_guard guard(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void watch() {
    constexpr auto patience = std::chrono::seconds(20);
    int seen = progress_.load(std::memory_order_relaxed);
    auto moved_at = std::chrono::steady_clock::now();
    std::unique_lock held(mutex_);
    while (!wake_.wait_for(held, std::chrono::milliseconds(100), [this] { return done_; })) {
      const int now = progress_.load(std::memory_order_relaxed);
      if (now != seen) {
        seen = now;
        moved_at = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - moved_at > patience) {
        std::fprintf(stderr, "stuck at step %d: %s\n", seen, stuck_.c_str());
        std::abort();
      }
    }
  }

  const std::atomic<int>& progress_;
  const std::string stuck_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: starts once the fields above are ready
};

// Waits, yielding the processor, until `ready` holds: with two test jobs on two cores, or under an
// emulator, a thread that spins without yielding can starve the one it waits for.
template <typename Ready>
void await(const Ready& ready) {
  while (!ready()) {
    std::this_thread::yield();
  }
}

// Waits until flag reaches round.
void await_round(const std::atomic<int>& flag, int round) {
  await([&] { return flag.load(std::memory_order_acquire) == round; });
}

// Several threads queue behind the lock one after another, each only once the one before it
// waits inside; then the holder lets go. Every one must get in, readers in batches and writers
// in the order they arrived: which order that is follows from the phase-fair rules in
// rw_lock.hpp. With more than one writer asleep at once, a wake-up that reaches one sleeping
// writer where all must wake leaves the one whose turn it is asleep, which the watchdog reports;
// so it does an unlock that never returns, since each thread's return from its unlock counts as a
// step too.
struct QueueCase {
  const char* name;
  Mode held;                  // how the lock is held while the others queue
  std::string_view arrivals;  // 'r' a reader, 'w' a writer, in the order they queue
  std::string_view entries;   // the order they get in: 'r' a reader, a digit the writer that
                              // arrived that many writers after the first
};

constexpr auto queue_cases = std::to_array<QueueCase>({
    {"writers behind a reader go in the order they came", Mode::shared, "www", "012"},
    {"readers behind a writer go in together, ahead of the writers queued beside them",
     Mode::exclusive, "wwwrrr", "rrr012"},
    {"behind a reader, each writer lets in the readers that queued behind it", Mode::shared,
     "wrwrwr", "0rrr12"},
    {"behind a writer, readers then writers, interleaved as they came", Mode::exclusive, "rwrwrw",
     "rrr012"},
});

// Repeats each row: the order in which woken threads sleep again varies from round to round.
constexpr int queue_rounds = 20;

TEST(RwLock, QueuedReadersAndWritersAllGetInWritersInArrivalOrder) {
  for (const QueueCase& row : queue_cases) {
    SCOPED_TRACE(row.name);
    for (int round = 0; round < queue_rounds; ++round) {
      RwLock lock;
      std::atomic<int> progress{0};
      std::mutex entries_mutex;
      std::string entries;
      const Watchdog watchdog(progress,
                              std::string("a thread queued behind the lock never got in, or an "
                                          "unlock never returned: ") +
                                  row.name);

      take(lock, row.held);
      std::vector<std::thread> threads;
      RwLockTestPeer::Waiting queued;
      for (const char arrival : row.arrivals) {
        const Mode mode = arrival == 'w' ? Mode::exclusive : Mode::shared;
        const char label = arrival == 'w' ? static_cast<char>('0' + queued.writers) : 'r';
        threads.emplace_back([&, mode, label] {
          take(lock, mode);
          {
            const std::lock_guard guard(entries_mutex);
            entries.push_back(label);
          }
          progress.fetch_add(1, std::memory_order_relaxed);
          let_go(lock, mode);
          progress.fetch_add(1, std::memory_order_relaxed);
        });
        (arrival == 'w' ? queued.writers : queued.readers) += 1;
        await([&] { return RwLockTestPeer::waiting(lock) == queued; });
        progress.fetch_add(1, std::memory_order_relaxed);
      }
      let_go(lock, row.held);
      progress.fetch_add(1, std::memory_order_relaxed);
      for (std::thread& thread : threads) {
        thread.join();
      }
      ASSERT_EQ(entries, row.entries) << "round " << round;
    }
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

// Each round builds a lock in a heap block of its own. The first thread takes it; the last
// thread starts to wait for it; the first lets go after a delay that varies from round to round,
// so over many rounds its unlock meets every stage of the other's wait. The last thread then
// takes the lock, lets go, destroys it, fills its bytes with ones and frees the block. An unlock
// that still reaches for the lock afterwards touches freed memory: AddressSanitizer reports it
// where our own code makes the touch. Inside the C library's mutex and condition variable, which
// no sanitizer instruments, it finds a mutex that reads as held by someone and a garbled
// condition variable, and never returns (or crashes), which the watchdog reports.
TEST(RwLock, MayBeDestroyedAsSoonAsItsLastHolderHasLetGo) {
  for (const HandOverCase& row : hand_over_cases) {
    SCOPED_TRACE(row.name);
    RwLock* lock = nullptr;  // published by `built`
    std::atomic<int> built{-1};
    std::atomic<int> first_holds{-1};
    std::atomic<int> last_waits{-1};
    std::atomic<int> first_done{-1};
    const Watchdog watchdog(built, std::string("a round did not finish: a thread is stuck in the "
                                               "lock, an unlock never returned, or the first "
                                               "holder's unlock touched the lock after the last "
                                               "holder destroyed it: ") +
                                       row.name);

    std::thread first([&] {
      for (int round = 0; round < hand_over_rounds; ++round) {
        await_round(built, round);
        take(*lock, row.first);
        first_holds.store(round, std::memory_order_release);
        await_round(last_waits, round);
        for (int spin = round % 512; spin > 0; --spin) {
          std::atomic_signal_fence(std::memory_order_seq_cst);  // a delay the compiler keeps
        }
        let_go(*lock, row.first);
        first_done.store(round, std::memory_order_release);
      }
    });

    for (int round = 0; round < hand_over_rounds; ++round) {
      void* const block = ::operator new(sizeof(RwLock));
      // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): lives in `block`, ended by destroy_at
      lock = ::new (block) RwLock;
      built.store(round, std::memory_order_release);
      await_round(first_holds, round);
      last_waits.store(round, std::memory_order_release);
      take(*lock, row.last);
      let_go(*lock, row.last);
      std::destroy_at(lock);
      std::memset(block, 0xFF, sizeof(RwLock));
      ::operator delete(block);
      await_round(first_done, round);
    }
    first.join();
  }
}

}  // namespace
}  // namespace kestravon
