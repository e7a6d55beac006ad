// The ways a run can fail. Each writes one line to standard error and ends the process at once
// with its own status; the first two do not allocate, so they work with the heap exhausted.
#pragma once

#include <cstddef>

namespace kestravon {

inline constexpr int exit_out_of_memory = 71;  // sysexits' EX_OSERR
inline constexpr int exit_write_failed = 74;   // sysexits' EX_IOERR

[[noreturn]] void fail_out_of_memory(std::size_t requested_bytes) noexcept;
[[noreturn]] void fail_write(int error) noexcept;

// std::terminate's handler: "kestravon-hub: terminated", with the uncaught exception's message if
// there is one, then an abnormal end (platform::abort_now). Nothing in the program throws past
// main; this stands in for the C++ runtime's handler, which would name the exception's type.
[[noreturn]] void fail_terminate() noexcept;

// Makes fail_terminate the handler std::terminate calls, where the program does not do that as it
// is linked (terminate_handler.cpp). Called first thing in main.
void install_terminate_handler() noexcept;

}  // namespace kestravon
