#include "decimal_text.hpp"

#include <bit>
#include <cassert>
#include <cmath>

namespace kestravon {

namespace {

void append_char(DecimalText& text, char c) { text.chars[text.size++] = c; }

// Appends value's digits; pad gives the least number of digits (leading zeros fill the rest).
void append_digits(DecimalText& text, std::uint64_t value, std::size_t pad) {
  std::array<char, 20> reversed{};
  std::size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count < pad) {
    reversed[count++] = '0';
  }
  while (count > 0) {
    append_char(text, reversed[--count]);
  }
}

// An integer up to 2^1024 as base-10^9 limbs, least significant first.
struct BigDecimal {
  static constexpr std::uint32_t limb_base = 1'000'000'000;
  std::array<std::uint32_t, 36> limbs{};
  std::size_t used = 0;
};

// Appends significand * 2^exponent in decimal, for an exponent of 0 or more.
void append_scaled_integer(DecimalText& text, std::uint64_t significand, int exponent) {
  BigDecimal number;
  for (std::uint64_t rest = significand; rest != 0; rest /= BigDecimal::limb_base) {
    number.limbs[number.used++] = static_cast<std::uint32_t>(rest % BigDecimal::limb_base);
  }
  while (exponent > 0) {
    const int step = exponent < 32 ? exponent : 32;
    exponent -= step;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < number.used; ++i) {
      const std::uint64_t product = (std::uint64_t{number.limbs[i]} << step) + carry;
      number.limbs[i] = static_cast<std::uint32_t>(product % BigDecimal::limb_base);
      carry = product / BigDecimal::limb_base;
    }
    while (carry != 0) {
      number.limbs[number.used++] = static_cast<std::uint32_t>(carry % BigDecimal::limb_base);
      carry /= BigDecimal::limb_base;
    }
  }
  if (number.used == 0) {
    append_char(text, '0');
    return;
  }
  append_digits(text, number.limbs[number.used - 1], 1);
  for (std::size_t i = number.used - 1; i-- > 0;) {
    append_digits(text, number.limbs[i], 9);
  }
}

}  // namespace

// The texts below are exempt from the hardened builds' zeroing of locals (cmake/hardening.cmake):
// their characters are written before they are read.

DecimalText format_unsigned(std::uint64_t value) {
  __attribute__((uninitialized)) DecimalText text;
  append_digits(text, value, 1);
  return text;
}

DecimalText format_fixed_2(double value) {
  // A comparison, not the sign bit: -0.0 is allowed, and no rounding mode changes a comparison.
  assert(std::isfinite(value) && !(value < 0.0));
  const auto bits = std::bit_cast<std::uint64_t>(value);
  constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t significand = bits & fraction_mask;
  int exponent = -1074;  // value == significand * 2^exponent
  if (biased_exponent != 0) {
    significand |= fraction_mask + 1;
    exponent = biased_exponent - 1075;
  }

  __attribute__((uninitialized)) DecimalText text;
  if (exponent >= 0) {
    append_scaled_integer(text, significand, exponent);
    append_char(text, '.');
    append_char(text, '0');
    append_char(text, '0');
    return text;
  }

  // hundredths = significand * 100 / 2^shift, rounded to nearest with ties to even. The product
  // stays below 2^60, so for shifts of 64 or more it is under half a unit and rounds to zero.
  const int shift = -exponent;
  std::uint64_t hundredths = 0;
  if (shift < 64) {
    const std::uint64_t scaled = significand * 100;
    hundredths = scaled >> shift;
    const std::uint64_t remainder = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (remainder > half || (remainder == half && (hundredths & 1) != 0)) {
      ++hundredths;
    }
  }
  append_digits(text, hundredths / 100, 1);
  append_char(text, '.');
  append_digits(text, hundredths % 100, 2);
  return text;
}

}  // namespace kestravon
