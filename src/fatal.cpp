#include "fatal.hpp"

#include <array>
#include <exception>
#include <string_view>

#include "decimal_text.hpp"
#include "platform/platform.hpp"

namespace kestravon {

namespace {

// A diagnostic line assembled on the stack; texts that do not fit are cut short, and a line break
// in one (an exception's message may hold any text) becomes a space, so the line stays one.
struct DiagnosticLine {
  std::array<char, 256> chars{};
  std::size_t size = 0;

  void append(std::string_view text) {
    for (const char c : text) {
      if (size < chars.size() - 1) {
        chars[size++] = c == '\n' || c == '\r' ? ' ' : c;
      }
    }
  }
  [[nodiscard]] std::string_view finish() {
    chars[size++] = '\n';
    return {chars.data(), size};
  }
};

}  // namespace

void fail_out_of_memory(std::size_t requested_bytes) noexcept {
  DiagnosticLine line;
  line.append("kestravon-hub: out of memory: could not allocate ");
  line.append(format_unsigned(requested_bytes).view());
  line.append(" bytes");
  platform::write_standard_error(line.finish());
  platform::exit_now(exit_out_of_memory);
}

void fail_write(int error) noexcept {
  std::array<char, 128> description{};
  DiagnosticLine line;
  line.append("kestravon-hub: cannot write to standard output: ");
  line.append(error == 0 ? std::string_view("no bytes were taken")
                         : platform::describe_error(error, description));
  platform::write_standard_error(line.finish());
  platform::exit_now(exit_write_failed);
}

void fail_terminate() noexcept {
  DiagnosticLine line;
  line.append("kestravon-hub: terminated");
  if (const std::exception_ptr uncaught = std::current_exception()) {
    try {
      std::rethrow_exception(uncaught);
    } catch (const std::exception& error) {
      line.append(" by an uncaught exception: ");
      line.append(error.what());
    } catch (...) {
      line.append(" by an uncaught exception");
    }
  }
  platform::write_standard_error(line.finish());
  platform::abort_now();
}

}  // namespace kestravon
