#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/platform.hpp"

namespace kestravon::platform {

namespace {

SinkWrite write_file_descriptor_1(void* /*context*/, const char* bytes, std::size_t size) {
  for (;;) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
    if (written > 0) {
      return {.state = SinkState::accepted, .accepted = static_cast<std::size_t>(written)};
    }
    if (written == 0) {
      return {.state = SinkState::failed, .error = EIO};
    }
    const int error = errno;
    if (error == EINTR) {
      continue;  // a signal arrived before anything was written: nothing was lost, try again
    }
    // EBADF also comes from a descriptor that is open for reading only; only a descriptor that
    // is not open at all means there is no standard output to write to.
    if (error == EBADF && ::fcntl(STDOUT_FILENO, F_GETFD) == -1 && errno == EBADF) {
      return {.state = SinkState::not_open};
    }
    return {.state = SinkState::failed, .error = error};
  }
}

}  // namespace

void prepare_output() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

ByteSink standard_output() {
  return ByteSink{.write = write_file_descriptor_1, .context = nullptr};
}

void write_standard_error(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::string_view describe_error(int error, std::span<char> /*buffer*/) noexcept {
  // strerrordesc_np gives the untranslated text: strerror would consult the locale.
  const char* description = ::strerrordesc_np(error);
  return description != nullptr ? std::string_view(description) : std::string_view("unknown error");
}

void exit_now(int status) noexcept { ::_exit(status); }

}  // namespace kestravon::platform
