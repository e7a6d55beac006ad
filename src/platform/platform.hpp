// The little the program needs from the operating system, one implementation per platform
// (posix.cpp, windows.cpp beside this file). Nothing here allocates.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "byte_sink.hpp"

namespace kestravon::platform {

// Readies the process before the first write. On POSIX a reader that has gone away, or a file
// over its size limit, must show up as a failed write (EPIPE, EFBIG), not as a signal that kills
// the process before it can say so.
void prepare_output();

// Standard output as a sink: every write reaches the OS at once, nothing is buffered here.
[[nodiscard]] ByteSink standard_output();

// Best effort: writes text to standard error, ignoring any failure.
void write_standard_error(std::string_view text) noexcept;

// An English description of an error code from a failed write, in buffer or in static storage.
[[nodiscard]] std::string_view describe_error(int error, std::span<char> buffer) noexcept;

// Ends the process at once with status: no destructors, no atexit handlers, no stdio flushing.
[[noreturn]] void exit_now(int status) noexcept;

// Ends the process at once as abnormally ended: SIGABRT on POSIX (std::abort), status 3 on Windows
// (abort's status there, without the C runtime's own message).
[[noreturn]] void abort_now() noexcept;

}  // namespace kestravon::platform
