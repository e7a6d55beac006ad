// A ByteSink for tests: records what reaches it, and can take only a few bytes per call, fail
// from a given call on, or behave as a stream that is not open.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "line_writer.hpp"

namespace kestravon::testing {

struct FakeSink {
  std::size_t max_bytes_per_call = SIZE_MAX;
  int fail_from_call = -1;  // 0-based call index from which every call fails; -1 never
  int fail_error = EPIPE;
  bool not_open = false;
  bool accept_nothing = false;
  std::vector<std::string> calls;  // the bytes each successful call took

  [[nodiscard]] std::string received() const {
    std::string all;
    for (const std::string& call : calls) {
      all += call;
    }
    return all;
  }

  [[nodiscard]] ByteSink as_sink() { return ByteSink{.write = &FakeSink::write, .context = this}; }

  static SinkWrite write(void* context, const char* bytes, std::size_t size) {
    auto& self = *static_cast<FakeSink*>(context);
    ++self.attempts;
    if (self.not_open) {
      return {.state = SinkState::not_open};
    }
    if (self.fail_from_call >= 0 && self.attempts > self.fail_from_call) {
      return {.state = SinkState::failed, .error = self.fail_error};
    }
    if (self.accept_nothing) {
      return {.state = SinkState::accepted, .accepted = 0};
    }
    const std::size_t taken = size < self.max_bytes_per_call ? size : self.max_bytes_per_call;
    self.calls.emplace_back(bytes, taken);
    return {.state = SinkState::accepted, .accepted = taken};
  }

  int attempts = 0;
};

}  // namespace kestravon::testing
