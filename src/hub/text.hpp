// Text: an owned, length-counted UTF-8 byte string, as the hub's records hold them.
//
// A text is 32 bytes. Up to 31 bytes are kept inside it, with the length in the last byte, so
// the hub's identifiers, names and status lines cost no allocation and copying one is a fixed
// 32-byte copy. A longer text lives in a heap block of its own, and then the same 32 bytes hold
// the block's address and length instead: no space sits unused beside a heap block. Either way a
// copy owns its bytes. Bytes are stored as given: no terminator, no validation. Like any value, a
// Text needs outside locking to be changed while others read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace kestravon {

class Text {
 public:
  // Texts up to this many bytes are stored inline.
  static constexpr std::size_t inline_capacity = 31;

  Text() noexcept = default;
  Text(std::string_view bytes);  // implicit, like std::string: a text is its bytes
  Text(const char* bytes) : Text(std::string_view(bytes)) {}
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text() {
    if (on_heap()) {
      free_heap_block();  // nothing more: the bytes are about to go
    }
  }

  [[nodiscard]] std::string_view view() const noexcept {
    if (on_heap()) {
      return {heap_bytes(), heap_size()};
    }
    return {storage_.data(), static_cast<unsigned char>(storage_[size_index])};
  }
  [[nodiscard]] std::size_t size() const noexcept { return view().size(); }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == b; }

 private:
  // The last byte: the inline length (0 to 31), or heap_marker for a text in a heap block.
  static constexpr std::size_t size_index = inline_capacity;
  static constexpr char heap_marker = static_cast<char>(0xFF);

  [[nodiscard]] bool on_heap() const noexcept { return storage_[size_index] == heap_marker; }
  [[nodiscard]] char* heap_bytes() const noexcept {
    char* bytes = nullptr;
    std::memcpy(&bytes, storage_.data(), sizeof bytes);
    return bytes;
  }
  [[nodiscard]] std::size_t heap_size() const noexcept {
    std::size_t size = 0;
    std::memcpy(&size, storage_.data() + sizeof(char*), sizeof size);
    return size;
  }
  void assign(std::string_view bytes);  // on a text that holds no heap block
  void release() noexcept;              // frees the heap block, if any; leaves the text empty
  void free_heap_block() noexcept;      // on a text that holds one

  // Inline: the bytes, then the length in the last byte. On the heap: the block's address, its
  // length, and heap_marker in the last byte.
  alignas(char*) std::array<char, 32> storage_{};
};

static_assert(sizeof(Text) == 32);

}  // namespace kestravon
