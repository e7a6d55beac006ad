/*
 * Checks the streaming conversion from UTF-8 to UTF-16, where a sequence may be split between
 * calls. A decoder carries the unfinished bytes from one call to the next, and a final call turns
 * a leftover into U+FFFD. One table of inputs and results is run whole, cut in two at every
 * position and byte by byte, and the result must be the same each time. The last test calls the
 * converter directly to check its output bound.
 */
#include "utf16_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kestravon {
namespace {

// Converts text given as pieces, then ends the stream.
std::u16string convert(const std::vector<std::string>& pieces) {
  // One decoder serves all pieces; a new one per piece would forget a sequence begun in the piece
  // before.
  Utf8Decoder decoder;
  std::u16string all;
  for (const std::string& piece : pieces) {
    std::vector<char16_t> out(max_utf16_units(piece.size()));
    all.append(out.data(), utf8_to_utf16(decoder, piece, out));
  }
  // One unit is enough, since an unfinished sequence ends as a single U+FFFD: "ok" plus F0 9F A7
  // gives "ok" and one replacement.
  std::array<char16_t, 1> tail{};
  all.append(tail.data(), utf8_finish(decoder, tail));
  return all;
}

struct ConversionCase {
  const char* what;
  std::string utf8;
  std::u16string utf16;
};

// A valid but cut prefix becomes one U+FFFD, as F0 9F A7 before "z" does. In E0 80 AF, 80 may not
// follow E0, so each of the three bytes is replaced by itself.
const auto conversion_cases = std::to_array<ConversionCase>({
    {"empty", "", u""},
    {"ASCII", "[FLEET] 4\n", u"[FLEET] 4\n"},
    {"two-byte sequence", "Mod\xC3\xA8le", u"Mod\u00E8le"},
    {"three-byte sequence", "\xE6\x97\xA5\xE2\x82\xAC", u"\u65E5\u20AC"},
    {"four-byte sequence: a surrogate pair", "\xF0\x9F\xA7\xA0 hub", u"\U0001F9E0 hub"},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
    {"invalid lead bytes C0, C1, F5, FF", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong three-byte form", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"sequence cut by ASCII", "\xF0\x9F\xA7z", u"\uFFFDz"},
    {"sequence cut by a new lead byte", "\xE6\x97\xC3\xA8", u"\uFFFD\u00E8"},
    {"truncated tail", "ok\xF0\x9F\xA7", u"ok\uFFFD"},
    {"truncated two-byte tail", "\xC3", u"\uFFFD"},
});

TEST(Utf8ToUtf16, ConvertsWellFormedTextAndReplacesEachIllFormedSubpart) {
  for (const ConversionCase& row : conversion_cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(convert({row.utf8}), row.utf16);
  }
}

TEST(Utf8ToUtf16, TextSplitAtEveryBytePositionConvertsAsAWhole) {
  for (const ConversionCase& row : conversion_cases) {
    // Cuts at 0 and at the full size are included, so an empty piece comes first or last.
    for (std::size_t cut = 0; cut <= row.utf8.size(); ++cut) {
      SCOPED_TRACE(::testing::Message() << row.what << ", cut at byte " << cut);
      EXPECT_EQ(convert({row.utf8.substr(0, cut), row.utf8.substr(cut)}), row.utf16);
    }
  }
}

TEST(Utf8ToUtf16, TextFedOneByteAtATimeConvertsAsAWhole) {
  for (const ConversionCase& row : conversion_cases) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> bytes;
    for (const char c : row.utf8) {
      bytes.emplace_back(1, c);
    }
    EXPECT_EQ(convert(bytes), row.utf16);
  }
}

TEST(Utf8ToUtf16, OneByteAfterAnUnfinishedSequenceCanFillTheWholeStatedBound) {
  struct BoundCase {
    const char* what;
    std::string unfinished;
    std::string next_byte;
    std::u16string utf16;
  };
  const auto bound_cases = std::to_array<BoundCase>({
      {"completes a surrogate pair", "\xF0\x9F\xA7", "\xA0", u"\U0001F9E0"},
      {"cuts a sequence and is ASCII", "\xE6\x97", "z", u"\uFFFDz"},
  });
  for (const BoundCase& row : bound_cases) {
    SCOPED_TRACE(row.what);
    Utf8Decoder decoder;
    std::array<char16_t, 8> out{};
    EXPECT_EQ(utf8_to_utf16(decoder, row.unfinished, out), 0U);
    const std::size_t units = utf8_to_utf16(decoder, row.next_byte, out);
    // Equality shows the bound is tight: one byte yields two units here, either a surrogate pair
    // or U+FFFD followed by "z".
    EXPECT_EQ(units, max_utf16_units(row.next_byte.size()));
    EXPECT_EQ(std::u16string(out.data(), units), row.utf16);
  }
}

}  // namespace
}  // namespace kestravon
