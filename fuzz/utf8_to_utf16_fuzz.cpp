// Fuzzes the streaming UTF-8 to UTF-16 decoder against a reference decoder written another way.
//
// The input's first byte picks cut points; the rest is the text. Checked for every input:
//   - fed in pieces cut at those points, the decoder gives exactly what it gives for the text fed
//     whole: a sequence cut by a flush is completed, never lost or doubled;
//   - no call writes more than max_utf16_units(piece) units (each output buffer is exactly that
//     long, so AddressSanitizer catches a unit too many) or says it did;
//   - the result equals the reference: one U+FFFD per maximal ill-formed subpart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utf16_text.hpp"

namespace {

using kestravon::max_utf16_units;
using kestravon::Utf8Decoder;

constexpr char16_t replacement = 0xFFFD;

// The well-formed byte sequences of the Unicode Standard (table 3-7): a lead byte range and, for
// each continuation byte in turn, the range it must fall in.
struct SequenceForm {
  std::uint8_t lead_low;
  std::uint8_t lead_high;
  std::size_t length;
  std::uint8_t low[3];   // NOLINT(*-avoid-c-arrays)
  std::uint8_t high[3];  // NOLINT(*-avoid-c-arrays)
};

constexpr SequenceForm forms[] = {
    // NOLINT(*-avoid-c-arrays)
    {0x00, 0x7F, 1, {}, {}},
    {0xC2, 0xDF, 2, {0x80}, {0xBF}},
    {0xE0, 0xE0, 3, {0xA0, 0x80}, {0xBF, 0xBF}},
    {0xE1, 0xEC, 3, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xED, 0xED, 3, {0x80, 0x80}, {0x9F, 0xBF}},
    {0xEE, 0xEF, 3, {0x80, 0x80}, {0xBF, 0xBF}},
    {0xF0, 0xF0, 4, {0x90, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF1, 0xF3, 4, {0x80, 0x80, 0x80}, {0xBF, 0xBF, 0xBF}},
    {0xF4, 0xF4, 4, {0x80, 0x80, 0x80}, {0x8F, 0xBF, 0xBF}},
};

void put_code_point(std::u16string& out, std::uint32_t code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
  }
}

// Whole-text decoding by table lookup: at each position find the form of the lead byte, take as
// many following bytes as fit that form, and emit the character when the form is complete or one
// U+FFFD for the bytes taken (at least the lead byte) when it is not.
std::u16string reference_decode(std::string_view text) {
  std::u16string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const SequenceForm* form = nullptr;
    for (const SequenceForm& candidate : forms) {
      if (lead >= candidate.lead_low && lead <= candidate.lead_high) {
        form = &candidate;
      }
    }
    if (form == nullptr) {
      out.push_back(replacement);
      ++at;
      continue;
    }
    std::size_t taken = 1;
    while (taken < form->length && at + taken < text.size()) {
      const auto next = static_cast<std::uint8_t>(text[at + taken]);
      if (next < form->low[taken - 1] || next > form->high[taken - 1]) {
        break;
      }
      ++taken;
    }
    if (taken < form->length) {
      out.push_back(replacement);
    } else {
      std::uint32_t code_point = form->length == 1 ? lead : lead & (0xFFU >> (form->length + 1));
      for (std::size_t i = 1; i < form->length; ++i) {
        code_point = (code_point << 6) | (static_cast<std::uint8_t>(text[at + i]) & 0x3FU);
      }
      put_code_point(out, code_point);
    }
    at += taken;
  }
  return out;
}

// The decoder fed the pieces in turn, then ended.
std::u16string stream_decode(const std::vector<std::string_view>& pieces) {
  Utf8Decoder decoder;
  std::u16string out;
  for (const std::string_view piece : pieces) {
    std::vector<char16_t> units(max_utf16_units(piece.size()));
    const std::size_t count = kestravon::utf8_to_utf16(decoder, piece, units);
    if (count > units.size()) {
      std::abort();
    }
    out.append(units.data(), count);
  }
  std::vector<char16_t> tail(1);
  out.append(tail.data(), kestravon::utf8_finish(decoder, tail));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::span<const std::uint8_t> input(data, size);
  const std::uint8_t cut_seed = input[0];
  const std::string_view text(reinterpret_cast<const char*>(input.data() + 1), size - 1);

  // Cut after every k-th byte, k from the seed byte (1 to 16); k of 16 or more also gives empty
  // pieces between the cuts, which must change nothing.
  const std::size_t step = (cut_seed & 0x0FU) + 1;
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; at < text.size(); at += step) {
    pieces.push_back(text.substr(at, step));
    if ((cut_seed & 0x80U) != 0) {
      pieces.emplace_back();
    }
  }

  const std::u16string whole = stream_decode({text});
  const std::u16string in_pieces = stream_decode(pieces);
  const std::u16string expected = reference_decode(text);
  if (whole != in_pieces || whole != expected) {
    std::abort();
  }
  return 0;
}
