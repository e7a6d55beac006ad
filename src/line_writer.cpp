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

// Copies bytes into the buffer, handing it to the sink whenever it fills.
void append(LineWriter& writer, std::string_view bytes) {
  while (!bytes.empty() && !writer.status.failed) {
    const std::size_t taken = std::min(bytes.size(), writer.buffer.size() - writer.buffered);
    std::memcpy(writer.buffer.data() + writer.buffered, bytes.data(), taken);
    writer.buffered += taken;
    bytes.remove_prefix(taken);
    if (writer.buffered == writer.buffer.size()) {
      (void)drain(writer);
    }
  }
}

}  // namespace

LineWriter make_line_writer(ByteSink sink) {
  // Exempt from the hardened builds' zeroing of locals (cmake/hardening.cmake), which would clear
  // the line buffer that is always written before it is read.
  __attribute__((uninitialized)) LineWriter writer;
  writer.sink = sink;
  return writer;
}

WriteStatus write_text(LineWriter& writer, std::string_view text) {
  while (!text.empty() && !writer.status.failed) {
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) {
      append(writer, text);
      break;
    }
    append(writer, text.substr(0, line_end + 1));
    text.remove_prefix(line_end + 1);
    (void)drain(writer);
  }
  return writer.status;
}

WriteStatus write_line(LineWriter& writer, std::initializer_list<std::string_view> pieces) {
  std::size_t line_size = 0;
  for (const std::string_view piece : pieces) {
    line_size += piece.size();
  }
  if (line_size <= writer.buffer.size() - writer.buffered) {
    // The usual case: the whole line fits, and each piece is one copy.
    for (const std::string_view piece : pieces) {
      if (!piece.empty()) {  // an empty view may have no data pointer at all
        std::memcpy(writer.buffer.data() + writer.buffered, piece.data(), piece.size());
        writer.buffered += piece.size();
      }
    }
  } else {
    for (const std::string_view piece : pieces) {
      append(writer, piece);
    }
  }
  return drain(writer);
}

WriteStatus flush(LineWriter& writer) { return drain(writer); }

}  // namespace kestravon
