// End-to-end: the built program run as a child process, its bytes, status and diagnostics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "expected_report.hpp"

namespace kestravon {
namespace {

using testing::ChildRun;
using testing::Environment;
using testing::StdoutKind;

// The program under test, started through the build's emulator if it has one.
ChildRun run_child(const std::string& program, const std::vector<std::string>& args,
                   StdoutKind stdout_kind, Environment environment = Environment::inherited) {
  return testing::run_child(KESTRAVON_EMULATOR, program, args, stdout_kind, environment);
}

// qemu's user-mode emulator adds a line of its own about a signal that ended the program.
std::string without_emulator_notes(const std::string& err) {
  std::string kept;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("qemu: uncaught target signal", 0) != 0) {
      kept += line + "\n";
    }
  }
  return kept;
}

const std::string full_report(testing::expected_report);

constexpr int exit_out_of_memory = 71;
constexpr int exit_write_failed = 74;

struct ProgramCase {
  const char* what;
  std::vector<std::string> args{};
  Environment environment = Environment::inherited;
  StdoutKind stdout_kind = StdoutKind::file;
  int exit_status = 0;
  std::string out{};
  std::string err{};
};

const auto program_cases = std::to_array<ProgramCase>({
    {.what = "plain run", .out = full_report},
    {.what = "arguments are ignored", .args = {"--help", "-v", "x"}, .out = full_report},
    {.what = "empty environment", .environment = Environment::empty, .out = full_report},
    {.what = "standard output not open", .stdout_kind = StdoutKind::closed},
    {.what = "device full",
     .stdout_kind = StdoutKind::full_device,
     .exit_status = exit_write_failed,
     .err = "kestravon-hub: cannot write to standard output: No space left on device\n"},
    {.what = "reader gone",
     .stdout_kind = StdoutKind::broken_pipe,
     .exit_status = exit_write_failed,
     .err = "kestravon-hub: cannot write to standard output: Broken pipe\n"},
    {.what = "file over the size limit, SIGXFSZ at its default",
     .stdout_kind = StdoutKind::file_over_size_limit,
     .exit_status = exit_write_failed,
     .err = "kestravon-hub: cannot write to standard output: File too large\n"},
    {.what = "non-blocking pipe, full at the start and read slowly",
     .stdout_kind = StdoutKind::full_nonblocking_pipe,
     .out = full_report},
    {.what = "non-blocking pipe, full, whose reader goes away while the program waits",
     .stdout_kind = StdoutKind::full_nonblocking_pipe_reader_leaves,
     .exit_status = exit_write_failed,
     .err = "kestravon-hub: cannot write to standard output: Broken pipe\n"},
    {.what = "open for reading only",
     .stdout_kind = StdoutKind::read_only,
     .exit_status = exit_write_failed,
     .err = "kestravon-hub: cannot write to standard output: Bad file descriptor\n"},
});

// ThreadSanitizer's runtime writes a file of its own before main runs, which a file-size limit of
// zero ends with SIGXFSZ before the program can ignore it.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KESTRAVON_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(KESTRAVON_THREAD_SANITIZER)
constexpr bool runtime_writes_files_at_start = true;
#else
constexpr bool runtime_writes_files_at_start = false;
#endif

TEST(Program, BytesStatusAndDiagnosticForEachKindOfStandardOutput) {
  std::string not_run;
  for (const ProgramCase& row : program_cases) {
    SCOPED_TRACE(row.what);
    if (runtime_writes_files_at_start && row.stdout_kind == StdoutKind::file_over_size_limit) {
      not_run += std::string(not_run.empty() ? "" : ", ") + row.what;
      continue;
    }
    const ChildRun run = run_child(KESTRAVON_HUB_EXE, row.args, row.stdout_kind, row.environment);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    EXPECT_EQ(run.exit_status, row.exit_status);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
  }
  if (!not_run.empty()) {
    // Shown as skipped, so that a run without these rows is never taken for a full one.
    GTEST_SKIP() << "every other row passed; not run with this runtime: " << not_run;
  }
}

// std::terminate, whether called or reached by an exception that nothing catches, ends the run
// with one line on standard error and SIGABRT, after the lines already written. The C++ runtime's
// own handler would write something else (and with LLVM's, link in a demangler to do it).
TEST(Program, TerminateEndsTheRunWithOneLineAndAnAbort) {
  struct TerminateCase {
    const char* flag;
    std::string err;
  };
  const auto cases = std::to_array<TerminateCase>({
      {"--terminate", "kestravon-hub: terminated\n"},
      {"--throw",
       "kestravon-hub: terminated by an uncaught exception: thrown on purpose by the "
       "test\n"},
  });
  for (const TerminateCase& row : cases) {
    SCOPED_TRACE(row.flag);
    const ChildRun run = run_child(KESTRAVON_FAULT_DRIVER, {row.flag}, StdoutKind::file);
    EXPECT_FALSE(run.exited) << "exit status " << run.exit_status;
    EXPECT_EQ(run.signal, SIGABRT);
    EXPECT_EQ(run.out, full_report);
    EXPECT_EQ(without_emulator_notes(run.err), row.err);
  }
}

struct Allocation {
  std::size_t size;
  std::size_t stdout_offset;
};

std::vector<Allocation> read_allocation_log(const std::string& path) {
  std::ifstream in(path);
  std::vector<Allocation> allocations;
  Allocation next{};
  while (in >> next.size >> next.stdout_offset) {
    allocations.push_back(next);
  }
  return allocations;
}

// Every allocation of a whole run is made to fail in turn, the first, the second, ... the last.
TEST(OutOfMemory, EachAllocationFailingInTurnEndsTheRunWithADiagnosticAndIntactLines) {
  // One log a test process: the suites of several builds may run at once on one machine.
  const std::string log_path =
      ::testing::TempDir() + "kestravon-allocations-" + std::to_string(::getpid()) + ".log";
  const ChildRun clean = run_child(KESTRAVON_FAULT_DRIVER, {"--log", log_path}, StdoutKind::file);
  ASSERT_TRUE(clean.exited);
  ASSERT_EQ(clean.exit_status, 0) << clean.err;
  ASSERT_EQ(clean.out, full_report) << "the driver must run the same program";
  const std::vector<Allocation> allocations = read_allocation_log(log_path);
  std::remove(log_path.c_str());
  // At least the fleet, its list of agents, the adapter slot and the fleet's snapshot; the hub's
  // short texts live inside their records.
  ASSERT_GE(allocations.size(), 4U);

  for (std::size_t n = 1; n <= allocations.size(); ++n) {
    const Allocation& failing = allocations[n - 1];
    SCOPED_TRACE(::testing::Message() << "allocation " << n << " of " << allocations.size() << " ("
                                      << failing.size << " bytes)");
    const ChildRun run =
        run_child(KESTRAVON_FAULT_DRIVER, {"--fail-at", std::to_string(n)}, StdoutKind::file);
    ASSERT_TRUE(run.exited) << "killed by signal " << run.signal;
    EXPECT_EQ(run.exit_status, exit_out_of_memory);
    EXPECT_EQ(run.err, "kestravon-hub: out of memory: could not allocate " +
                           std::to_string(failing.size) + " bytes\n");
    EXPECT_EQ(run.out, full_report.substr(0, failing.stdout_offset));
    EXPECT_TRUE(run.out.empty() || run.out.back() == '\n') << "only whole lines were written";
  }
}

}  // namespace
}  // namespace kestravon
