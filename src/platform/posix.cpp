#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/error_text.hpp"
#include "platform/platform.hpp"

namespace kestravon::platform {

namespace {

// Waits until standard output can take bytes again: a descriptor in non-blocking mode (one a
// parent's event loop shares with us, say) says EAGAIN when its pipe is full, and that only means
// the reader is slow. Trouble is an error or hang-up reported while waiting, or a wait that fails.
enum class OutputWait : unsigned char { writable, trouble };

OutputWait wait_until_writable() {
  pollfd output{.fd = STDOUT_FILENO, .events = POLLOUT, .revents = 0};
  for (;;) {
    const int ready = ::poll(&output, 1, -1);
    if (ready > 0) {
      return (output.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 ? OutputWait::writable
                                                                    : OutputWait::trouble;
    }
    if (ready < 0 && errno != EINTR) {
      return OutputWait::trouble;
    }
  }
}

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
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (wait_until_writable() == OutputWait::writable) {
        continue;
      }
      // One more write says what the trouble is (EPIPE for a reader that has gone, say); one
      // that still says EAGAIN would have us wait forever, so it is reported as it stands.
      const ssize_t retried = ::write(STDOUT_FILENO, bytes, size);
      if (retried > 0) {
        return {.state = SinkState::accepted, .accepted = static_cast<std::size_t>(retried)};
      }
      return {.state = SinkState::failed, .error = retried == 0 ? EIO : errno};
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
  // A write to standard output can raise two signals whose default action ends the process
  // before the failed write can be reported: SIGPIPE (the reader has gone) and SIGXFSZ (a file
  // over the size limit). Ignored, the write fails with EPIPE or EFBIG instead. SIGTTOU, from a
  // terminal with `tostop` set, is job control, not a failure: it keeps its default and stops us.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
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

std::string_view describe_error(int error, std::span<char> buffer) noexcept {
#if KESTRAVON_HAVE_STRERRORDESC_NP
  // glibc's untranslated text, for any error: strerror would consult the locale.
  if (const char* description = ::strerrordesc_np(error); description != nullptr) {
    return description;
  }
#endif
  return describe_error_from_table(error, buffer);
}

void exit_now(int status) noexcept { ::_exit(status); }

void abort_now() noexcept { std::abort(); }

}  // namespace kestravon::platform
