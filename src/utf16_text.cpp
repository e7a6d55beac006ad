#include "utf16_text.hpp"

namespace kestravon {

namespace {

constexpr char16_t replacement_character = 0xFFFD;

struct Utf16Output {
  std::span<char16_t> units;
  std::size_t size = 0;

  void put(std::uint32_t code_point) {
    if (code_point < 0x10000) {
      units[size++] = static_cast<char16_t>(code_point);
    } else {
      const std::uint32_t offset = code_point - 0x10000;
      units[size++] = static_cast<char16_t>(0xD800 + (offset >> 10));
      units[size++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    }
  }
};

void reset(Utf8Decoder& decoder) { decoder = Utf8Decoder{}; }

// Starts a sequence with its lead byte, or puts a one-byte character or U+FFFD.
void start_sequence(Utf8Decoder& decoder, std::uint8_t byte, Utf16Output& out) {
  if (byte <= 0x7F) {
    out.put(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    decoder.bytes_needed = 1;
    decoder.code_point = byte & 0x1FU;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    // E0 would allow overlong forms, ED the surrogates U+D800..U+DFFF.
    if (byte == 0xE0) {
      decoder.lower_boundary = 0xA0;
    } else if (byte == 0xED) {
      decoder.upper_boundary = 0x9F;
    }
    decoder.bytes_needed = 2;
    decoder.code_point = byte & 0x0FU;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    // F0 would allow overlong forms, F4 code points past U+10FFFF.
    if (byte == 0xF0) {
      decoder.lower_boundary = 0x90;
    } else if (byte == 0xF4) {
      decoder.upper_boundary = 0x8F;
    }
    decoder.bytes_needed = 3;
    decoder.code_point = byte & 0x07U;
  } else {
    out.put(replacement_character);  // C0, C1, F5..FF, or a stray continuation byte
  }
}

}  // namespace

std::size_t utf8_to_utf16(Utf8Decoder& decoder, std::string_view bytes, std::span<char16_t> out) {
  Utf16Output output{.units = out};
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (decoder.bytes_needed == 0) {
      start_sequence(decoder, byte, output);
      continue;
    }
    if (byte < decoder.lower_boundary || byte > decoder.upper_boundary) {
      // The sequence so far is one ill-formed subpart; this byte may start the next one.
      reset(decoder);
      output.put(replacement_character);
      start_sequence(decoder, byte, output);
      continue;
    }
    decoder.lower_boundary = 0x80;
    decoder.upper_boundary = 0xBF;
    decoder.code_point = (decoder.code_point << 6) | (byte & 0x3FU);
    if (++decoder.bytes_seen == decoder.bytes_needed) {
      output.put(decoder.code_point);
      reset(decoder);
    }
  }
  return output.size;
}

std::size_t utf8_finish(Utf8Decoder& decoder, std::span<char16_t> out) {
  if (decoder.bytes_needed == 0) {
    return 0;
  }
  reset(decoder);
  out[0] = replacement_character;
  return 1;
}

}  // namespace kestravon
