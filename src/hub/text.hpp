// Text: an owned, length-counted UTF-8 byte string, as the hub's records hold them.
//
// The hub's identifiers, names and status lines are short, so a text of up to 32 bytes is kept
// inside the record itself and copying it allocates nothing; a longer text lives in a heap block
// of its own. Either way a copy owns its bytes. Bytes are stored as given: no terminator, no
// validation. Like any value, a Text needs outside locking to be changed while others read it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace kestravon {

class Text {
 public:
  // Texts up to this many bytes are stored inline.
  static constexpr std::size_t inline_capacity = 32;

  Text() noexcept = default;
  Text(std::string_view bytes);  // implicit, like std::string: a text is its bytes
  Text(const char* bytes) : Text(std::string_view(bytes)) {}
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text() = default;

  [[nodiscard]] std::string_view view() const noexcept {
    return {heap_bytes_ ? heap_bytes_.get() : inline_bytes_.data(), size_};
  }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == b; }

 private:
  std::size_t size_ = 0;
  std::array<char, inline_capacity> inline_bytes_{};  // the bytes, while they fit
  // The bytes, when they do not fit: a block whose length is known only at run time.
  std::unique_ptr<char[]> heap_bytes_;  // NOLINT(*-avoid-c-arrays)
};

}  // namespace kestravon
