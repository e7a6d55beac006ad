// SharedLocked<T>: a shared-ownership handle to one value guarded by a reader-writer lock.
//
// Copies of a handle share the value; the count of handles is atomic, and the value is destroyed
// with the last handle, on whichever thread releases it. The guarded value is reachable only while
// its lock is held: read() runs a callable under the shared lock, write() under the exclusive lock,
// and copy_value() hands back a copy made under the shared lock. Nothing returns a reference, a
// pointer or an iterator into the value.
//
// What a callable may return is checked when it compiles: read() and write() reject a result that
// is a reference, a pointer (to an object, a function or a member), an iterator
// (std::input_or_output_iterator), a borrowed range (std::ranges::borrowed_range: std::span,
// std::string_view and so Text::view(), ranges::subrange, ref_view and the like) or a
// std::reference_wrapper. Owning results such as std::string, std::vector, a record or a number
// pass. A type that holds a view inside it, such as std::pair<std::string_view, int>, cannot be
// told from an owning one and is not caught: return owned copies.
//
// Thread safety: any number of threads may hold, copy, release, read and write the same value. A
// single handle object is like an int: concurrent use of one handle object needs outside locking,
// concurrent use of different handles to the same value does not. A moved-from handle holds
// nothing and may only be assigned to or destroyed. The lock is not recursive: calling read() or
// write() on the same value from inside a callable may deadlock (a read inside a read gets in only
// while no writer has queued), so never do it.
//
//   SharedLocked<std::vector<int>> numbers = make_shared_locked<std::vector<int>>();
//   numbers.write([](std::vector<int>& v) { v.push_back(7); });
//   std::size_t count = numbers.read([](const std::vector<int>& v) { return v.size(); });
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <iterator>
#include <mutex>
#include <ranges>
#include <shared_mutex>
#include <type_traits>
#include <utility>

#include "hub/rw_lock.hpp"

namespace kestravon {

namespace shared_locked_detail {

template <typename R>
inline constexpr bool is_reference_wrapper = false;
template <typename U>
inline constexpr bool is_reference_wrapper<std::reference_wrapper<U>> = true;

}  // namespace shared_locked_detail

// True for the results that read() and write() reject: anything that can point into the value
// it was made from and is recognisable by its type alone.
template <typename R>
concept points_into_its_source =
    std::is_reference_v<R> || std::is_pointer_v<R> || std::is_member_pointer_v<R> ||
    std::input_or_output_iterator<R> || std::ranges::borrowed_range<R> ||
    shared_locked_detail::is_reference_wrapper<std::remove_cv_t<R>>;

template <typename T>
class SharedLocked {
 public:
  SharedLocked(const SharedLocked& other) noexcept : cell_(other.cell_) { retain(); }
  SharedLocked(SharedLocked&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
  SharedLocked& operator=(const SharedLocked& other) noexcept {
    if (this != &other) {
      other.retain();  // before the release: both handles may share one value
      release();
      cell_ = other.cell_;
    }
    return *this;
  }
  SharedLocked& operator=(SharedLocked&& other) noexcept {
    SharedLocked taken(std::move(other));
    std::swap(cell_, taken.cell_);  // the handle given up is released with `taken`
    return *this;
  }
  ~SharedLocked() { release(); }

  // Runs fn(const T&) with the lock held in shared mode and returns its result.
  template <typename Fn>
  auto read(Fn&& fn) const {
    using Result = std::invoke_result_t<Fn, const T&>;
    static_assert(!points_into_its_source<Result>,
                  "the result of read() must not point into the guarded value");
    std::shared_lock lock(cell_->mutex);
    return std::forward<Fn>(fn)(std::as_const(cell_->value));
  }

  // Runs fn(T&) with the lock held in exclusive mode and returns its result.
  template <typename Fn>
  auto write(Fn&& fn) const {
    using Result = std::invoke_result_t<Fn, T&>;
    static_assert(!points_into_its_source<Result>,
                  "the result of write() must not point into the guarded value");
    std::unique_lock lock(cell_->mutex);
    return std::forward<Fn>(fn)(cell_->value);
  }

  // A copy of the value, made under the shared lock.
  [[nodiscard]] T copy_value() const {
    return read([](const T& value) { return T(value); });
  }

  // True iff both handles share one value.
  [[nodiscard]] bool shares_value_with(const SharedLocked& other) const noexcept {
    return cell_ == other.cell_;
  }

 private:
  // The value and its lock live together in one allocation that is never copied or moved.
  struct Cell {
    template <typename... Args>
    explicit Cell(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::atomic<std::size_t> handles{1};
    mutable RwLock mutex;
    T value;
  };

  explicit SharedLocked(Cell* cell) noexcept : cell_(cell) {}

  void retain() const noexcept {
    if (cell_ != nullptr) {
      // A new handle is made from a live one, so nothing needs ordering here.
      cell_->handles.fetch_add(1, std::memory_order_relaxed);
    }
  }

  void release() noexcept {
    // The last release must see every write made through other handles before it destroys
    // the value: release on each decrement, acquire on the one that reaches zero.
    if (cell_ != nullptr && cell_->handles.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete cell_;
    }
    cell_ = nullptr;
  }

  template <typename U, typename... Args>
  friend SharedLocked<U> make_shared_locked(Args&&... args);

  Cell* cell_;
};

// Creates a value from args and returns the first handle to it.
template <typename T, typename... Args>
SharedLocked<T> make_shared_locked(Args&&... args) {
  return SharedLocked<T>(new typename SharedLocked<T>::Cell(std::forward<Args>(args)...));
}

}  // namespace kestravon
