#include "hub/text.hpp"

#include <cstring>
#include <utility>

namespace kestravon {

Text::Text(std::string_view bytes) : size_(bytes.size()) {
  if (!is_inline()) {
    heap_bytes_ = new char[bytes.size()];
  }
  std::memcpy(is_inline() ? inline_bytes_.data() : heap_bytes_, bytes.data(), bytes.size());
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
    std::memcpy(inline_bytes_.data(), other.inline_bytes_.data(), size_);
  } else {
    heap_bytes_ = std::exchange(other.heap_bytes_, nullptr);
  }
  other.size_ = 0;
}

void Text::release() noexcept {
  if (!is_inline()) {
    delete[] heap_bytes_;
  }
  size_ = 0;
}

}  // namespace kestravon
