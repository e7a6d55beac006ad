#include "decimal_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hub/adapter_slot.hpp"

namespace kestravon {
namespace {

std::string fixed_2(double value) { return std::string(format_fixed_2(value).view()); }

TEST(FormatUnsigned, PlainDecimal) {
  EXPECT_EQ(format_unsigned(0).view(), "0");
  EXPECT_EQ(format_unsigned(4).view(), "4");
  EXPECT_EQ(format_unsigned(1000).view(), "1000");
  EXPECT_EQ(format_unsigned(UINT64_MAX).view(), "18446744073709551615");
}

struct FixedCase {
  double value;
  const char* expected;
};

// The exact binary value decides, not the decimal literal: 2.675 is stored as 2.67499999...
const auto fixed_cases = std::to_array<FixedCase>({
    {0.0, "0.00"},
    {-0.0, "0.00"},
    {0.5, "0.50"},
    {0.125, "0.12"},  // tie, stays on the even 2
    {0.375, "0.38"},  // tie, goes up to the even 8
    {0.625, "0.62"},
    {0.875, "0.88"},
    {0.005, "0.01"},  // stored a little above 0.005
    {std::nextafter(0.005, 0.0), "0.00"},
    {0.015, "0.01"},  // stored a little below 0.015
    {2.675, "2.67"},
    {1.005, "1.00"},
    {99.995, "100.00"},  // rounding carries into the integer part
    {1023.999995, "1024.00"},
    {14.133453369140625, "14.13"},
    {4.99999904632568359375, "5.00"},
    {123456789.125, "123456789.12"},
    {0x1p-20, "0.00"},
    {std::numeric_limits<double>::denorm_min(), "0.00"},
    {0x1p53 + 2, "9007199254740994.00"},
    {0x1p64, "18446744073709551616.00"},
    {1e22, "10000000000000000000000.00"},
    {DBL_MAX,
     "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863"
     "27668781715404589535143824642343213268894641827684675467035375169860499105765512820762454900"
     "90389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177"
     "180919299881250404026184124858368.00"},
});

TEST(FormatFixed2, RoundsTheExactValueToNearestWithTiesToEven) {
  for (const FixedCase& row : fixed_cases) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(fixed_2(row.value), row.expected);
  }
}

// The figure printed for a byte count, from integers alone: the count is rounded to the 53
// significant bits a double holds (ties to even), then divided by 2^20 and rounded to hundredths
// (ties to even).
std::string reference_figure(std::uint64_t bytes) {
  // value == kept * 2^dropped, with kept <= 2^53
  int width = 0;
  for (std::uint64_t rest = bytes; rest != 0; rest >>= 1) {
    ++width;
  }
  const int dropped = width > 53 ? width - 53 : 0;
  std::uint64_t kept = bytes >> dropped;
  if (dropped > 0) {
    const std::uint64_t remainder = bytes - (kept << dropped);
    const std::uint64_t unit = std::uint64_t{1} << dropped;
    if (2 * remainder > unit || (2 * remainder == unit && kept % 2 == 1)) {
      ++kept;
    }
  }
  // Split value into whole units of 2^20 and the rest; dropped is at most 11.
  const int low_bits = 20 - dropped;
  const std::uint64_t whole = kept >> low_bits;
  const std::uint64_t part = (kept & ((std::uint64_t{1} << low_bits) - 1)) << dropped;
  const std::uint64_t part_hundredths = part * 100;  // below 100 * 2^20
  std::uint64_t hundredths = whole * 100 + (part_hundredths >> 20);
  const std::uint64_t remainder = part_hundredths & ((std::uint64_t{1} << 20) - 1);
  const std::uint64_t half = std::uint64_t{1} << 19;
  if (remainder > half || (remainder == half && hundredths % 2 == 1)) {
    ++hundredths;
  }
  const std::uint64_t cents = hundredths % 100;
  return std::to_string(hundredths / 100) + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
}

std::string printed_figure(std::uint64_t bytes) {
  LoraAdapter adapter;
  adapter.size_bytes = bytes;
  return fixed_2(size_mib(adapter));
}

TEST(FormatFixed2, ReferenceAgreesWithKnownFigures) {
  EXPECT_EQ(reference_figure(0), "0.00");
  EXPECT_EQ(reference_figure(1U << 17), "0.12");
  EXPECT_EQ(reference_figure(3U << 17), "0.38");
  EXPECT_EQ(reference_figure(1U << 20), "1.00");
  EXPECT_EQ(reference_figure((5U << 20) - 1), "5.00");
  EXPECT_EQ(reference_figure(14'820'000), "14.13");
  EXPECT_EQ(reference_figure(UINT64_MAX), "17592186044416.00");  // 2^64 / 2^20
}

std::vector<std::uint64_t> boundary_sizes() {
  std::vector<std::uint64_t> sizes = {0, 1, 14'820'000, UINT64_MAX, UINT64_MAX - 1};
  for (int bit = 0; bit < 64; ++bit) {
    const std::uint64_t power = std::uint64_t{1} << bit;
    for (const std::uint64_t delta : {0U, 1U, 2U, 3U, 1024U, 2048U}) {
      sizes.push_back(power + delta);
      sizes.push_back(power - delta);
    }
  }
  // Odd multiples of 2^17 are exact ties at the third decimal.
  for (std::uint64_t odd = 1; odd < 4000; odd += 2) {
    sizes.push_back(odd << 17);
    sizes.push_back((odd << 17) + 1);
    sizes.push_back((odd << 17) - 1);
  }
  // Past 2^53 the count itself is rounded first: halfway and near-halfway counts.
  for (int bit = 53; bit < 64; ++bit) {
    const std::uint64_t unit = std::uint64_t{1} << (bit - 52);
    for (std::uint64_t step = 0; step < 8; ++step) {
      const std::uint64_t base = (std::uint64_t{1} << bit) + step * unit;
      sizes.push_back(base + unit / 2);
      sizes.push_back(base + unit / 2 - 1);
      sizes.push_back(base + unit / 2 + 1);
    }
  }
  return sizes;
}

std::vector<std::uint64_t> random_sizes(std::size_t count) {
  std::mt19937_64 random(20261216);  // fixed seed: a failure can be reproduced
  std::vector<std::uint64_t> sizes;
  sizes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Every bit width equally often, so small sizes get as much attention as huge ones.
    const auto width = static_cast<int>(random() % 65);
    const std::uint64_t bits = random();
    sizes.push_back(width == 64 ? bits : bits & ((std::uint64_t{1} << width) - 1));
  }
  return sizes;
}

// How many random sizes to check besides the boundaries (in each of four rounding modes): a
// build setting, smaller under an emulator, where every figure costs far more and the fuzzer has
// covered the same ground natively.
#ifndef KESTRAVON_RANDOM_FIGURE_SIZES
#define KESTRAVON_RANDOM_FIGURE_SIZES 200000
#endif

TEST(FormatFixed2, MatchesTheIntegerReferenceForBoundaryAndRandomSizesInEveryRoundingMode) {
  std::vector<std::uint64_t> sizes = boundary_sizes();
  const std::vector<std::uint64_t> random = random_sizes(KESTRAVON_RANDOM_FIGURE_SIZES);
  sizes.insert(sizes.end(), random.begin(), random.end());

  const int original_mode = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    int failures = 0;
    for (const std::uint64_t bytes : sizes) {
      const std::string expected = reference_figure(bytes);
      const std::string actual = printed_figure(bytes);
      if (actual != expected && ++failures <= 10) {
        ADD_FAILURE() << "size " << bytes << " in rounding mode " << mode << ": printed " << actual
                      << ", expected " << expected;
      }
    }
    EXPECT_EQ(failures, 0) << "in rounding mode " << mode;
  }
  std::fesetround(original_mode);
}

// The precondition check runs in builds with assertions (the debug preset): it must take -0.0
// for zero whatever the rounding mode, as the digits do.
TEST(FormatFixed2, NegativeZeroIsZeroInEveryRoundingMode) {
  const int original_mode = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    EXPECT_EQ(format_fixed_2(-0.0).view(), "0.00") << "in rounding mode " << mode;
    EXPECT_EQ(format_fixed_2(0.0).view(), "0.00") << "in rounding mode " << mode;
  }
  std::fesetround(original_mode);
}

}  // namespace
}  // namespace kestravon
