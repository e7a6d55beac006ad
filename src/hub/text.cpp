#include "hub/text.hpp"

#include <cstring>
#include <utility>

namespace kestravon {

Text::Text(std::string_view bytes) : size_(bytes.size()) {
  if (size_ <= inline_capacity) {
    if (!bytes.empty()) {  // an empty view may have no data pointer at all
      std::memcpy(inline_bytes_.data(), bytes.data(), size_);
    }
  } else {
    heap_bytes_ = std::make_unique_for_overwrite<char[]>(size_);  // NOLINT(*-avoid-c-arrays)
    std::memcpy(heap_bytes_.get(), bytes.data(), size_);
  }
}

// The whole inline array is copied, whatever the size: a fixed 32 bytes copy faster than a
// call that copies exactly `size_`.
Text::Text(const Text& other) : size_(other.size_), inline_bytes_(other.inline_bytes_) {
  if (other.heap_bytes_) {
    heap_bytes_ = std::make_unique_for_overwrite<char[]>(size_);  // NOLINT(*-avoid-c-arrays)
    std::memcpy(heap_bytes_.get(), other.heap_bytes_.get(), size_);
  }
}

Text::Text(Text&& other) noexcept
    : size_(std::exchange(other.size_, 0)),
      inline_bytes_(other.inline_bytes_),
      heap_bytes_(std::move(other.heap_bytes_)) {}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    *this = Text(other);  // copy first: if that runs out of memory, this text is untouched
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    size_ = std::exchange(other.size_, 0);
    inline_bytes_ = other.inline_bytes_;
    heap_bytes_ = std::move(other.heap_bytes_);
  }
  return *this;
}

}  // namespace kestravon
