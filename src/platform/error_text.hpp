// English descriptions of the errors a write can end with, from a table of our own: the same
// text on every POSIX C library and in every locale (strerror follows LC_MESSAGES). The texts are
// glibc's, so a diagnostic reads the same whichever C library the program was built against.
// Used on POSIX when the C library has no untranslated description of its own.
#pragma once

#include <span>
#include <string_view>

namespace kestravon::platform {

// The description of error, or "error <number>" written into buffer for an error the table does
// not know (buffer must hold at least 32 characters).
[[nodiscard]] std::string_view describe_error_from_table(int error,
                                                         std::span<char> buffer) noexcept;

}  // namespace kestravon::platform
