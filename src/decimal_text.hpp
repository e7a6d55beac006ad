// Decimal text of numbers, made with integer arithmetic only, so that neither the C locale nor
// the floating-point rounding mode can change a digit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestravon {

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): see `chars`
struct DecimalText {
  // Room for the widest finite double with two fractional digits: 309 + 3 characters. Left
  // uninitialised: only the first `size` are ever read, and each is written first.
  std::array<char, 320> chars;
  std::size_t size = 0;

  [[nodiscard]] std::string_view view() const { return {chars.data(), size}; }
};

// value in plain decimal: no sign, no leading zeros, no grouping.
[[nodiscard]] DecimalText format_unsigned(std::uint64_t value);

// value in fixed-point notation with exactly two fractional digits ("14.13", "0.00"), rounded to
// nearest from the exact binary value, ties to the even digit; no exponent, no grouping.
// value must be finite and not negative (-0.0 is taken as 0.0).
[[nodiscard]] DecimalText format_fixed_2(double value);

}  // namespace kestravon
