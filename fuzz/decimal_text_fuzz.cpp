// Fuzzes the decimal formatters against the C library's printf.
//
// The input's first eight bytes are a double and an unsigned 64-bit number. Checked:
//   - format_fixed_2 of any finite, non-negative double (and -0.0) equals "%.2f" in the default
//     rounding mode, which glibc rounds correctly from the exact value, ties to even;
//   - it gives the same text under every rounding mode;
//   - format_unsigned equals "%llu".
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "decimal_text.hpp"

namespace {

// `text` cut to what snprintf wrote into it (`length`, its result); an abort if it failed or did
// not fit.
std::string printed(std::string text, int length) {
  if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
    std::abort();
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Each format is a literal at its call, where the compiler checks it against the argument.
std::string printf_fixed_2(double value) {
  std::string text(400, '\0');
  const int length = std::snprintf(text.data(), text.size(), "%.2f", value);
  return printed(std::move(text), length);
}

std::string printf_unsigned(unsigned long long value) {
  std::string text(32, '\0');
  const int length = std::snprintf(text.data(), text.size(), "%llu", value);
  return printed(std::move(text), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) {
    return 0;
  }
  double value = 0;
  std::uint64_t number = 0;
  std::memcpy(&value, data, sizeof value);
  std::memcpy(&number, data, sizeof number);

  if (kestravon::format_unsigned(number).view() !=
      printf_unsigned(static_cast<unsigned long long>(number))) {
    std::abort();
  }

  if (!std::isfinite(value) || value < 0.0) {
    return 0;  // outside what format_fixed_2 takes
  }
  const std::string expected = printf_fixed_2(value == 0.0 ? 0.0 : value);
  for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    const kestravon::DecimalText text = kestravon::format_fixed_2(value);
    std::fesetround(FE_TONEAREST);
    if (text.view() != expected) {
      std::abort();
    }
  }
  return 0;
}
