#include "line_writer.hpp"

#include <algorithm>
#include <cstring>

namespace kestravon {

namespace {

// Hands every buffered byte to the sink, continuing after short writes.
WriteStatus drain(LineWriter& writer) {
  std::size_t done = 0;
  while (done < writer.buffered && !writer.sink_closed && !writer.status.failed) {
    const SinkWrite result =
        writer.sink.write(writer.sink.context, writer.buffer.data() + done, writer.buffered - done);
    switch (result.state) {
      case SinkState::accepted:
        if (result.accepted == 0 || result.accepted > writer.buffered - done) {
          // A sink that takes nothing would be called forever; one that claims more than it was
          // given is broken. Either way the bytes did not arrive as they should.
          writer.status = WriteStatus{.failed = true, .error = result.error};
        } else {
          done += result.accepted;
        }
        break;
      case SinkState::not_open:
        writer.sink_closed = true;
        break;
      case SinkState::failed:
        writer.status = WriteStatus{.failed = true, .error = result.error};
        break;
    }
  }
  writer.buffered = 0;
  return writer.status;
}

}  // namespace

LineWriter make_line_writer(ByteSink sink) {
  LineWriter writer;
  writer.sink = sink;
  return writer;
}

WriteStatus write_text(LineWriter& writer, std::string_view text) {
  while (!text.empty() && !writer.status.failed) {
    const std::size_t line_end = text.find('\n');
    const std::size_t wanted = line_end == std::string_view::npos ? text.size() : line_end + 1;
    const std::size_t taken = std::min(wanted, writer.buffer.size() - writer.buffered);
    std::memcpy(writer.buffer.data() + writer.buffered, text.data(), taken);
    writer.buffered += taken;
    const bool line_complete = taken == wanted && line_end != std::string_view::npos;
    text.remove_prefix(taken);
    if (line_complete || writer.buffered == writer.buffer.size()) {
      (void)drain(writer);
    }
  }
  return writer.status;
}

WriteStatus flush(LineWriter& writer) { return drain(writer); }

}  // namespace kestravon
