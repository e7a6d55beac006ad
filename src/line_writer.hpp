// LineWriter: the report's line buffer in front of a byte sink such as standard output.
//
// Bytes collect in a 1024-byte buffer that is handed to the sink at every line feed, and earlier
// whenever it fills, so a line longer than the buffer still arrives whole and in order. A short
// write is continued until every byte is taken. A sink that is not open at all swallows the rest
// of the output without an error; any other failure is returned, and after it nothing more is
// written. One writer belongs to one thread.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "byte_sink.hpp"

namespace kestravon {

// The outcome of handing bytes to the writer. Once failed, every later call returns the same.
struct WriteStatus {
  bool failed = false;
  int error = 0;

  friend bool operator==(const WriteStatus&, const WriteStatus&) = default;
};

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): see `buffer`
struct LineWriter {
  static constexpr std::size_t buffer_size = 1024;

  ByteSink sink;
  // Left uninitialised, which saves clearing 1 KiB at every start: only the first `buffered`
  // bytes are ever read. (make_line_writer exempts it from the hardened builds' zeroing too.)
  std::array<char, buffer_size> buffer;
  std::size_t buffered = 0;
  bool sink_closed = false;
  WriteStatus status;
};

[[nodiscard]] LineWriter make_line_writer(ByteSink sink);

// Adds text to the buffer, handing it to the sink at each line feed and whenever the buffer fills.
[[nodiscard]] WriteStatus write_text(LineWriter& writer, std::string_view text);

// Adds the pieces of one whole line, the last ending in its line feed, and hands the line to the
// sink (earlier, too, whenever the buffer fills). The caller knows where its line ends, so the
// pieces are not searched for line feeds: one inside a piece goes out with the rest of the line.
[[nodiscard]] WriteStatus write_line(LineWriter& writer,
                                     std::initializer_list<std::string_view> pieces);

// Hands whatever is buffered to the sink.
[[nodiscard]] WriteStatus flush(LineWriter& writer);

}  // namespace kestravon
