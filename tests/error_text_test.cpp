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

// The errors a write to standard output meets most often.
constexpr auto common_write_errors =
    std::to_array<int>({EPIPE, ENOSPC, EFBIG, EDQUOT, EIO, EBADF, EAGAIN, ECONNRESET});

// Each has an entry of its own in the table that builds without the C library's texts, and the
// diagnostic gives that text whichever source the build takes it from. That the entries read as
// glibc's is checked below, entry by entry.
TEST(ErrorText, CommonWriteErrorsHaveTheirOwnTextInEveryBuild) {
  std::array<char, 128> table_buffer{};
  std::array<char, 128> buffer{};
  for (const int error : common_write_errors) {
    SCOPED_TRACE(error);
    const std::string from_table(platform::describe_error_from_table(error, table_buffer));
    EXPECT_NE(from_table.rfind("error ", 0), 0U) << "no entry of its own: " << from_table;
    EXPECT_EQ(platform::describe_error(error, buffer), from_table);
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

// An error outside the table shows which source a build takes its texts from: glibc's own
// descriptions, or the table alone everywhere else (musl, or glibc when the build is told to be
// portable). A musl build that took glibc's path, or a glibc build that missed it, fails here.
TEST(ErrorText, EachBuildTakesTheTextsItsCLibraryOffers) {
  std::array<char, 128> buffer{};
  const std::string text(platform::describe_error(ENOENT, buffer));
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32)) && \
    !KESTRAVON_PORTABLE_POSIX
  EXPECT_EQ(text, "No such file or directory");
#else
  EXPECT_EQ(text, "error " + std::to_string(ENOENT));
#endif
}

TEST(ErrorText, AnErrorNotInTheTableIsNamedByItsNumber) {
  std::array<char, 32> buffer{};
  EXPECT_EQ(platform::describe_error_from_table(123456, buffer), "error 123456");
  EXPECT_EQ(platform::describe_error_from_table(-5, buffer), "error -5");
}

}  // namespace
}  // namespace kestravon
