#include "hub/text.hpp"

#include <memory>

namespace kestravon {

namespace {

static_assert(sizeof(char*) + sizeof(std::size_t) < Text::inline_capacity + 1,
              "a heap block's address and length fit before the marker byte");

}  // namespace

Text::Text(std::string_view bytes) { assign(bytes); }

// An inline text is copied whole, whatever its length: a fixed 32 bytes copy faster than a call
// that copies exactly the length. A text on the heap gets a block of its own instead.
Text::Text(const Text& other) : storage_(other.storage_) {
  if (other.on_heap()) {
    storage_ = {};
    assign(other.view());
  }
}

Text::Text(Text&& other) noexcept : storage_(other.storage_) { other.storage_ = {}; }

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    *this = Text(other);  // copy first: if that runs out of memory, this text is untouched
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    release();
    storage_ = other.storage_;
    other.storage_ = {};
  }
  return *this;
}

void Text::assign(std::string_view bytes) {
  if (bytes.size() <= inline_capacity) {
    if (!bytes.empty()) {  // an empty view may have no data pointer at all
      std::memcpy(storage_.data(), bytes.data(), bytes.size());
    }
    storage_[size_index] = static_cast<char>(bytes.size());
    return;
  }
  char* block = std::allocator<char>().allocate(bytes.size());
  std::memcpy(block, bytes.data(), bytes.size());
  const std::size_t size = bytes.size();
  std::memcpy(storage_.data(), &block, sizeof block);
  std::memcpy(storage_.data() + sizeof block, &size, sizeof size);
  storage_[size_index] = heap_marker;
}

void Text::release() noexcept {
  if (on_heap()) {
    free_heap_block();
  }
  storage_ = {};
}

void Text::free_heap_block() noexcept {
  std::allocator<char>().deallocate(heap_bytes(), heap_size());
}

}  // namespace kestravon
