// ByteSink: somewhere bytes can be written, such as standard output, as a plain function and its
// context. The platform layer makes the real one; tests put a fake in its place.
#pragma once

#include <cstddef>

namespace kestravon {

// What a sink did with one call.
enum class SinkState : unsigned char {
  accepted,  // took `accepted` bytes, at least one
  not_open,  // there is no stream behind the sink: drop everything from now on
  failed,    // the write failed with `error`
};

struct SinkWrite {
  SinkState state = SinkState::accepted;
  std::size_t accepted = 0;
  int error = 0;  // errno on POSIX, GetLastError() on Windows
};

// Where bytes go.
struct ByteSink {
  SinkWrite (*write)(void* context, const char* bytes, std::size_t size) = nullptr;
  void* context = nullptr;
};

}  // namespace kestravon
