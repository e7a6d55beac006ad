// The two ways a run can fail. Each writes one line to standard error and ends the process at
// once with its own status; neither allocates, so both work with the heap exhausted.
#pragma once

#include <cstddef>

namespace kestravon {

inline constexpr int exit_out_of_memory = 71;  // sysexits' EX_OSERR
inline constexpr int exit_write_failed = 74;   // sysexits' EX_IOERR

[[noreturn]] void fail_out_of_memory(std::size_t requested_bytes) noexcept;
[[noreturn]] void fail_write(int error) noexcept;

}  // namespace kestravon
