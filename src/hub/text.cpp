#include "hub/text.hpp"

#include <cstring>
#include <utility>

namespace kestravon {

// Inline bytes past the text's size are kept zero, so a copy can take the whole inline array,
// which is cheaper than copying exactly `size` bytes.
Text::Text(std::string_view bytes) : size_(bytes.size()) {
  if (is_inline()) {
    inline_bytes_ = {};
    if (!bytes.empty()) {  // an empty view may have no data pointer at all
      std::memcpy(inline_bytes_.data(), bytes.data(), bytes.size());
    }
  } else {
    heap_bytes_ = new char[bytes.size()];
    std::memcpy(heap_bytes_, bytes.data(), bytes.size());
  }
}

Text::Text(const Text& other) : size_(other.size_) {
  if (is_inline()) {
    inline_bytes_ = other.inline_bytes_;
  } else {
    heap_bytes_ = new char[size_];
    std::memcpy(heap_bytes_, other.heap_bytes_, size_);
  }
}

Text::Text(Text&& other) noexcept { take(other); }

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    *this = Text(other);  // copy first: if that runs out of memory, this text is untouched
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    release();
    take(other);
  }
  return *this;
}

Text::~Text() { release(); }

void Text::take(Text& other) noexcept {
  size_ = other.size_;
  if (is_inline()) {
    inline_bytes_ = other.inline_bytes_;
  } else {
    heap_bytes_ = std::exchange(other.heap_bytes_, nullptr);
  }
  other.size_ = 0;
  other.inline_bytes_ = {};
}

void Text::release() noexcept {
  if (!is_inline()) {
    delete[] heap_bytes_;
  }
  size_ = 0;
  inline_bytes_ = {};
}

}  // namespace kestravon
