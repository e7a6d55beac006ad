#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.hpp"

namespace kestravon::testing {

namespace {

std::string make_temp_file() {
  std::string path = "/tmp/kestravon-test-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  ::close(fd);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_child(const std::vector<char*>& argv, const std::vector<char*>& envp,
                             StdoutKind stdout_kind, const char* out_path, int pipe_write_end,
                             int err_write_end) {
  ::signal(SIGPIPE, SIG_DFL);
  if (::dup2(err_write_end, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  int out_fd = -1;
  switch (stdout_kind) {
    case StdoutKind::file:
      out_fd = ::open(out_path, O_WRONLY | O_TRUNC);
      break;
    case StdoutKind::file_over_size_limit: {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit no_bytes{.rlim_cur = 0, .rlim_max = RLIM_INFINITY};
      if (::setrlimit(RLIMIT_FSIZE, &no_bytes) != 0) {
        ::_exit(126);
      }
      out_fd = ::open(out_path, O_WRONLY | O_TRUNC);
      break;
    }
    case StdoutKind::full_device:
      out_fd = ::open("/dev/full", O_WRONLY);
      break;
    case StdoutKind::broken_pipe:
    case StdoutKind::full_nonblocking_pipe:
    case StdoutKind::full_nonblocking_pipe_reader_leaves:
      out_fd = pipe_write_end;
      break;
    case StdoutKind::read_only:
      out_fd = ::open("/dev/null", O_RDONLY);
      break;
    case StdoutKind::closed:
      break;
  }
  if (stdout_kind == StdoutKind::closed) {
    ::close(STDOUT_FILENO);
  } else if (out_fd < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0) {
    ::_exit(126);
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Puts the pipe's write end in non-blocking mode and fills the pipe until it takes no more.
// Returns the number of bytes written.
std::size_t fill_nonblocking(int write_end) {
  if (::fcntl(write_end, F_SETFL, ::fcntl(write_end, F_GETFL) | O_NONBLOCK) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  const std::array<char, 4096> filler{};
  std::size_t total = 0;
  for (;;) {
    const ssize_t written = ::write(write_end, filler.data(), filler.size());
    if (written > 0) {
      total += static_cast<std::size_t>(written);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Whole pages may still fit a smaller write: top it up byte by byte.
      if (::write(write_end, filler.data(), 1) == 1) {
        ++total;
        continue;
      }
      return total;
    } else {
      throw std::runtime_error("filling the pipe failed");
    }
  }
}

// Reads a pipe to its end, `pause` between reads of at most 512 bytes.
std::string read_all(int read_end, std::chrono::milliseconds pause = {}) {
  std::string all;
  std::array<char, 512> piece{};
  for (;;) {
    std::this_thread::sleep_for(pause);
    const ssize_t got = ::read(read_end, piece.data(), piece.size());
    if (got > 0) {
      all.append(piece.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return all;
    }
  }
}

}  // namespace

ChildRun run_child(const std::string& emulator, const std::string& program,
                   const std::vector<std::string>& args, StdoutKind stdout_kind,
                   Environment environment) {
  const std::string out_path = make_temp_file();
  // Standard error is a pipe, not a file, so a file-size limit on the child cannot touch it.
  // Diagnostics are a line or two: the pipe holds them until the child has ended.
  std::array<int, 2> err_ends = {-1, -1};
  if (::pipe(err_ends.data()) != 0) {
    throw std::runtime_error("pipe failed");
  }

  std::vector<std::string> arg_strings;
  if (!emulator.empty()) {
    arg_strings.push_back(emulator);
  }
  arg_strings.push_back(program);
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(arg_strings.size() + 1);
  for (std::string& arg : arg_strings) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (environment == Environment::inherited) {
    // environ is a C array ended by a null pointer.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    for (char** entry = environ; *entry != nullptr; ++entry) {
      envp.push_back(*entry);
    }
  }
  envp.push_back(nullptr);

  const bool filled = stdout_kind == StdoutKind::full_nonblocking_pipe ||
                      stdout_kind == StdoutKind::full_nonblocking_pipe_reader_leaves;
  const bool piped = stdout_kind == StdoutKind::broken_pipe || filled;
  std::array<int, 2> pipe_ends = {-1, -1};
  if (piped && ::pipe(pipe_ends.data()) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The child must not hold the read end too, or the reader could never go away.
  if (piped && ::fcntl(pipe_ends[0], F_SETFD, FD_CLOEXEC) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  if (stdout_kind == StdoutKind::broken_pipe) {
    ::close(pipe_ends[0]);  // the reader is gone before the child writes anything
    pipe_ends[0] = -1;
  }
  std::size_t filling = 0;
  if (filled) {
    filling = fill_nonblocking(pipe_ends[1]);
  }

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    exec_child(argv, envp, stdout_kind, out_path.c_str(), pipe_ends[1], err_ends[1]);
  }
  ::close(err_ends[1]);
  if (pipe_ends[1] >= 0) {
    ::close(pipe_ends[1]);
  }
  std::string piped_out;
  if (stdout_kind == StdoutKind::full_nonblocking_pipe_reader_leaves) {
    // Long enough for the program to have started (under an emulator too) and to be waiting for
    // room; were it not yet, it would find the reader gone at its first write, with the same end.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::close(pipe_ends[0]);
    pipe_ends[0] = -1;
  }
  if (pipe_ends[0] >= 0) {
    piped_out = read_all(pipe_ends[0], std::chrono::milliseconds(2));  // a slow reader
    ::close(pipe_ends[0]);
  }
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }

  ChildRun run;
  run.exited = WIFEXITED(wait_status);
  run.exit_status = run.exited ? WEXITSTATUS(wait_status) : -1;
  run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  run.out = piped ? piped_out.substr(std::min(filling, piped_out.size())) : read_file(out_path);
  run.err = read_all(err_ends[0]);
  ::close(err_ends[0]);
  std::remove(out_path.c_str());
  return run;
}

}  // namespace kestravon::testing
