// Runs a program as a child process with a chosen standard output, for end-to-end tests (POSIX).
#pragma once

#include <string>
#include <vector>

namespace kestravon::testing {

enum class StdoutKind {
  file,                  // a fresh file, read back afterwards
  full_device,           // /dev/full: every write fails with ENOSPC
  broken_pipe,           // a pipe whose read end is already closed
  closed,                // file descriptor 1 not open at all
  read_only,             // open, but for reading only
  file_over_size_limit,  // a fresh file with a file-size limit of 0 and SIGXFSZ at its default
  // A non-blocking pipe that is full when the program starts and is read slowly, a little at a
  // time; `out` holds what came after the filling.
  full_nonblocking_pipe,
  // The same full pipe, whose reader closes it unread a while after the program has started, as
  // the program waits for room.
  full_nonblocking_pipe_reader_leaves,
};

enum class Environment { inherited, empty };

struct ChildRun {
  bool exited = false;   // ended through exit rather than a signal
  int exit_status = -1;  // valid when exited
  int signal = 0;        // valid when !exited
  std::string out;       // what reached standard output (StdoutKind::file only)
  std::string err;       // what reached standard error
};

// Runs program with args, through emulator when one is given (a cross-built program under qemu).
// SIGPIPE is reset to its default in the child, so a program that does not guard against it dies
// of it here as it would under a shell.
[[nodiscard]] ChildRun run_child(const std::string& emulator, const std::string& program,
                                 const std::vector<std::string>& args, StdoutKind stdout_kind,
                                 Environment environment = Environment::inherited);

}  // namespace kestravon::testing
