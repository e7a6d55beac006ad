// The diagnostic's error text on POSIX: the table used where the C library has no untranslated
// description must read exactly as glibc's does, so a diagnostic is the same in every build.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error_text.hpp"
#include "platform/platform.hpp"

namespace kestravon {
namespace {

struct CommonError {
  int error;
  const char* text;
};

const auto common_errors = std::to_array<CommonError>({
    {EPIPE, "Broken pipe"},
    {ENOSPC, "No space left on device"},
    {EFBIG, "File too large"},
    {EDQUOT, "Disk quota exceeded"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ECONNRESET, "Connection reset by peer"},
});

TEST(ErrorText, CommonWriteErrorsReadTheSameInEveryBuild) {
  std::array<char, 128> buffer{};
  for (const CommonError& row : common_errors) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(platform::describe_error_from_table(row.error, buffer), row.text);
    EXPECT_EQ(platform::describe_error(row.error, buffer), row.text);
  }
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
TEST(ErrorText, EveryTableEntryMatchesGlibc) {
  std::array<char, 128> buffer{};
  for (int error = 1; error < 200; ++error) {
    const std::string from_table(platform::describe_error_from_table(error, buffer));
    if (from_table.rfind("error ", 0) == 0) {
      continue;  // not in the table
    }
    const char* from_glibc = ::strerrordesc_np(error);
    ASSERT_NE(from_glibc, nullptr) << error;
    EXPECT_EQ(from_table, from_glibc) << "error " << error;
  }
}
#endif

TEST(ErrorText, AnErrorNotInTheTableIsNamedByItsNumber) {
  std::array<char, 32> buffer{};
  EXPECT_EQ(platform::describe_error_from_table(123456, buffer), "error 123456");
  EXPECT_EQ(platform::describe_error_from_table(-5, buffer), "error -5");
}

}  // namespace
}  // namespace kestravon
