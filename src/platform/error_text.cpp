#include "platform/error_text.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "decimal_text.hpp"

namespace kestravon::platform {

namespace {

// The text lies in the entry itself, not behind a pointer: a table of pointers in a static-pie
// program is one relocation per entry, which every start pays for before main. A C array, which a
// string literal fills.
struct ErrorText {
  int error;
  char text[40];  // NOLINT(cppcoreguidelines-avoid-c-arrays,modernize-avoid-c-arrays)
};

// What write(2) can end with for a file, a pipe, a terminal, a socket or a device, and the few
// more that a standard output inherited from anywhere may add.
const auto error_texts = std::to_array<ErrorText>({
    {EPIPE, "Broken pipe"},
    {ENOSPC, "No space left on device"},
    {EFBIG, "File too large"},
    {EDQUOT, "Disk quota exceeded"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {EINTR, "Interrupted system call"},
    {EINVAL, "Invalid argument"},
    {EFAULT, "Bad address"},
    {EPERM, "Operation not permitted"},
    {EACCES, "Permission denied"},
    {EROFS, "Read-only file system"},
    {ENXIO, "No such device or address"},
    {ENODEV, "No such device"},
    {ENOMEM, "Cannot allocate memory"},
    {ENOBUFS, "No buffer space available"},
    {ECONNRESET, "Connection reset by peer"},
    {ENOTCONN, "Transport endpoint is not connected"},
    {EDESTADDRREQ, "Destination address required"},
    {ETIMEDOUT, "Connection timed out"},
    {ENETDOWN, "Network is down"},
    {ENETUNREACH, "Network is unreachable"},
    {EHOSTUNREACH, "No route to host"},
    {ESTALE, "Stale file handle"},
    {EOVERFLOW, "Value too large for defined data type"},
});

}  // namespace

std::string_view describe_error_from_table(int error, std::span<char> buffer) noexcept {
  for (const ErrorText& entry : error_texts) {
    if (entry.error == error) {
      return {
          entry.text};  // NOLINT(cppcoreguidelines-pro-bounds-array-to-pointer-decay): ends in NUL
    }
  }
  constexpr std::string_view prefix = "error ";
  const std::int64_t signed_error = error;
  const DecimalText number =
      format_unsigned(static_cast<std::uint64_t>(signed_error < 0 ? -signed_error : signed_error));
  const std::string_view digits = number.view();
  std::size_t size = 0;
  for (const std::string_view part : {prefix, error < 0 ? std::string_view("-") : "", digits}) {
    for (const char c : part) {
      if (size < buffer.size()) {
        buffer[size++] = c;
      }
    }
  }
  return {buffer.data(), size};
}

}  // namespace kestravon::platform
