#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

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
                             const char* err_path) {
  ::signal(SIGPIPE, SIG_DFL);
  const int err_fd = ::open(err_path, O_WRONLY | O_TRUNC);
  if (err_fd < 0 || ::dup2(err_fd, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  int out_fd = -1;
  switch (stdout_kind) {
    case StdoutKind::file:
      out_fd = ::open(out_path, O_WRONLY | O_TRUNC);
      break;
    case StdoutKind::full_device:
      out_fd = ::open("/dev/full", O_WRONLY);
      break;
    case StdoutKind::broken_pipe:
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

}  // namespace

ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                   StdoutKind stdout_kind, Environment environment) {
  const std::string out_path = make_temp_file();
  const std::string err_path = make_temp_file();

  std::vector<std::string> arg_strings = {program};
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

  std::array<int, 2> pipe_ends = {-1, -1};
  if (stdout_kind == StdoutKind::broken_pipe && ::pipe(pipe_ends.data()) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipe_ends[0] >= 0) {
    ::close(pipe_ends[0]);  // the reader is gone before the child writes anything
  }

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    exec_child(argv, envp, stdout_kind, out_path.c_str(), pipe_ends[1], err_path.c_str());
  }
  if (pipe_ends[1] >= 0) {
    ::close(pipe_ends[1]);
  }
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }

  ChildRun run;
  run.exited = WIFEXITED(wait_status);
  run.exit_status = run.exited ? WEXITSTATUS(wait_status) : -1;
  run.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

}  // namespace kestravon::testing
