// The hub's whole run over a heap that fails on cue, for the allocation-failure tests.
//
//   kestravon_fault_driver --fail-at N   the N-th allocation (from 1) fails; the others succeed
//   kestravon_fault_driver --log FILE    nothing fails; FILE gets one line per allocation:
//                                        "<size> <bytes already on standard output>"
//   kestravon_fault_driver --terminate   nothing fails; after the run, std::terminate is called
//   kestravon_fault_driver --throw       nothing fails; after the run, an exception that nothing
//                                        catches is thrown
//
// The offset is read from standard output with lseek, so the log mode needs it to be a file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <stdexcept>

#include "decimal_text.hpp"
#include "fatal.hpp"
#include "heap.hpp"
#include "runner.hpp"

namespace {

struct Allocation {
  std::size_t size;
  std::uint64_t stdout_offset;
};

// The heap's state for this one run. Fixed storage: the log must not allocate while it watches
// allocations.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
constexpr std::size_t max_logged = 4096;
std::array<Allocation, max_logged> logged;
std::size_t allocation_count = 0;
std::size_t fail_at = 0;  // 0: never
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    // Windows' write() counts in unsigned int; the texts here are short.
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(text.size(), 4096));
    const auto written = ::write(fd, text.data(), chunk);
    if (written <= 0) {
      std::_Exit(120);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

namespace kestravon {

void* heap_allocate(std::size_t size) noexcept {
  ++allocation_count;
  if (allocation_count <= max_logged) {
    const off_t offset = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
    logged[allocation_count - 1] = {size, offset < 0 ? 0 : static_cast<std::uint64_t>(offset)};
  }
  if (allocation_count == fail_at) {
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);  // NOLINT(cppcoreguidelines-*): this is the heap
}

void heap_release(void* block) noexcept {
  std::free(block);  // NOLINT(cppcoreguidelines-*): this is the heap
}

}  // namespace kestravon

// NOLINTNEXTLINE(bugprone-exception-escape): --throw lets an exception escape on purpose
int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  const char* log_path = nullptr;
  enum class After : unsigned char { nothing, terminate, uncaught_exception } after{};
  if (args.size() == 3 && std::strcmp(args[1], "--fail-at") == 0) {
    fail_at = std::strtoul(args[2], nullptr, 10);
  } else if (args.size() == 3 && std::strcmp(args[1], "--log") == 0) {
    log_path = args[2];
  } else if (args.size() == 2 && std::strcmp(args[1], "--terminate") == 0) {
    after = After::terminate;
  } else if (args.size() == 2 && std::strcmp(args[1], "--throw") == 0) {
    after = After::uncaught_exception;
  } else {
    write_all(STDERR_FILENO,
              "usage: kestravon_fault_driver --fail-at N | --log FILE | --terminate | --throw\n");
    return 2;
  }

  kestravon::install_terminate_handler();  // as the program's main does
  kestravon::run_hub();
  if (after == After::terminate) {
    std::terminate();
  }
  if (after == After::uncaught_exception) {
    throw std::runtime_error("thrown on purpose\nby the test");
  }

  if (log_path != nullptr) {
    const int fd = ::open(log_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || allocation_count > max_logged) {
      return 121;
    }
    for (std::size_t i = 0; i < allocation_count; ++i) {
      write_all(fd, kestravon::format_unsigned(logged[i].size).view());
      write_all(fd, " ");
      write_all(fd, kestravon::format_unsigned(logged[i].stdout_offset).view());
      write_all(fd, "\n");
    }
    ::close(fd);
  }
  return 0;
}
