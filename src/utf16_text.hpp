// Streaming UTF-8 to UTF-16 conversion, for consoles that take wide characters.
//
// Text may arrive in pieces cut anywhere, even inside a multi-byte sequence: the decoder keeps the
// start of an unfinished sequence and completes it with the next piece. Ill-formed input becomes
// U+FFFD, one for each maximal ill-formed subpart (as the Unicode Standard recommends), never an
// error. One decoder belongs to one stream and one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestravon {

struct Utf8Decoder {
  std::uint32_t code_point = 0;
  std::uint8_t bytes_needed = 0;
  std::uint8_t bytes_seen = 0;
  std::uint8_t lower_boundary = 0x80;  // the range the next continuation byte must fall in
  std::uint8_t upper_boundary = 0xBF;
};

// The most UTF-16 units one call can produce for a piece of `bytes` bytes: a unit per byte, plus
// one for a sequence left unfinished by the previous piece.
constexpr std::size_t max_utf16_units(std::size_t bytes) { return bytes + 1; }

// Converts bytes into out, which must hold max_utf16_units(bytes.size()) units. Returns the
// number of units written. An unfinished sequence at the end stays in decoder.
std::size_t utf8_to_utf16(Utf8Decoder& decoder, std::string_view bytes, std::span<char16_t> out);

// Ends the stream: an unfinished sequence still in decoder becomes U+FFFD. Returns the number of
// units written to out (0 or 1).
std::size_t utf8_finish(Utf8Decoder& decoder, std::span<char16_t> out);

}  // namespace kestravon
