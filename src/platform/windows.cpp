#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <array>
#include <cstdint>

#include "platform/platform.hpp"
#include "platform/wait.hpp"
#include "utf16_text.hpp"

namespace kestravon::platform {

namespace {

constexpr UINT utf8_code_page = 65001;

// Standard output is written by one thread, and a console keeps one decoder across writes, so
// that a UTF-8 sequence cut by a flush is completed by the next one.
Utf8Decoder console_decoder;

bool is_missing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

// A console whose output code page is not UTF-8 would show UTF-8 bytes as mojibake in its own
// code page; it is given the text as UTF-16 instead, which it shows whatever its code page.
bool wants_wide_characters(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0 && GetConsoleOutputCP() != utf8_code_page;
}

SinkWrite failure(DWORD error) {
  // A handle that was closed behind our back is as good as no standard output at all.
  if (error == ERROR_INVALID_HANDLE) {
    return {.state = SinkState::not_open};
  }
  return {.state = SinkState::failed, .error = static_cast<int>(error)};
}

SinkWrite write_console(HANDLE console, const char* bytes, std::size_t size) {
  // The writer hands over at most its buffer's worth; take a piece that fits the stack buffer.
  constexpr std::size_t piece_bytes = 1024;
  const std::size_t taken = size < piece_bytes ? size : piece_bytes;
  std::array<char16_t, max_utf16_units(piece_bytes)> units{};
  const std::size_t unit_count =
      utf8_to_utf16(console_decoder, std::string_view(bytes, taken), units);
  std::size_t done = 0;
  while (done < unit_count) {
    DWORD written = 0;
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    if (WriteConsoleW(console, reinterpret_cast<const wchar_t*>(units.data() + done),
                      static_cast<DWORD>(unit_count - done), &written, nullptr) == 0) {
      return failure(GetLastError());
    }
    if (written == 0) {
      return {.state = SinkState::failed, .error = ERROR_WRITE_FAULT};
    }
    done += written;
  }
  return {.state = SinkState::accepted, .accepted = taken};
}

SinkWrite write_standard_output_handle(void* /*context*/, const char* bytes, std::size_t size) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (is_missing(output)) {
    return {.state = SinkState::not_open};
  }
  if (wants_wide_characters(output)) {
    return write_console(output, bytes, size);
  }
  // Files, pipes and UTF-8 consoles get the bytes unchanged. WriteFile, not the C runtime, so no
  // text mode can turn a line feed into CR LF.
  const DWORD chunk = size < MAXDWORD ? static_cast<DWORD>(size) : MAXDWORD;
  for (;;) {
    DWORD written = 0;
    if (WriteFile(output, bytes, chunk, &written, nullptr) == 0) {
      return failure(GetLastError());
    }
    if (written > 0) {
      return {.state = SinkState::accepted, .accepted = written};
    }
    // A pipe in non-blocking mode (PIPE_NOWAIT, set by whoever made it) takes nothing while it
    // is full, and says so with success and no bytes: the reader is only slow. Pipes have no
    // readiness wait, so look again shortly. A reader that has gone makes WriteFile fail instead.
    if (GetFileType(output) != FILE_TYPE_PIPE) {
      return {.state = SinkState::failed, .error = ERROR_WRITE_FAULT};
    }
    Sleep(1);
  }
}

}  // namespace

void prepare_output() {}

ByteSink standard_output() {
  return ByteSink{.write = write_standard_output_handle, .context = nullptr};
}

void write_standard_error(std::string_view text) noexcept {
  const HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
  if (is_missing(error_output)) {
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = text.size() < MAXDWORD ? static_cast<DWORD>(text.size()) : MAXDWORD;
    if (WriteFile(error_output, text.data(), chunk, &written, nullptr) == 0 || written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

std::string_view describe_error(int error, std::span<char> buffer) noexcept {
  constexpr DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const auto code = static_cast<DWORD>(error);
  // English first, as on POSIX; the user's language if the system has no English text.
  DWORD length = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
  if (length == 0) {
    length = FormatMessageA(flags, nullptr, code, 0, buffer.data(),
                            static_cast<DWORD>(buffer.size()), nullptr);
  }
  while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' ||
                        buffer[length - 1] == ' ' || buffer[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {
    return "unknown error";
  }
  return {buffer.data(), length};
}

void exit_now(int status) noexcept { ExitProcess(static_cast<UINT>(status)); }

void abort_now() noexcept { exit_now(3); }

}  // namespace kestravon::platform

namespace kestravon::platform {

namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*), "Mutex keeps an SRWLOCK in one pointer");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "Condition keeps a CONDITION_VARIABLE in one pointer");

PSRWLOCK as_srw_lock(void*& state) { return reinterpret_cast<PSRWLOCK>(&state); }
PCONDITION_VARIABLE as_condition(void*& state) {
  return reinterpret_cast<PCONDITION_VARIABLE>(&state);
}

}  // namespace

void Mutex::lock() noexcept { AcquireSRWLockExclusive(as_srw_lock(state_)); }
void Mutex::unlock() noexcept { ReleaseSRWLockExclusive(as_srw_lock(state_)); }

void Condition::wait(Mutex& mutex) noexcept {
  // With no time limit the call returns only once woken (or spuriously), never with an error.
  (void)SleepConditionVariableSRW(as_condition(state_), as_srw_lock(mutex.state_), INFINITE, 0);
}
void Condition::notify_one() noexcept { WakeConditionVariable(as_condition(state_)); }
void Condition::notify_all() noexcept { WakeAllConditionVariable(as_condition(state_)); }

}  // namespace kestravon::platform
