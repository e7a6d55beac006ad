/*
 * Feeds a LineWriter pieces of text over a FakeSink and checks what the sink was given, in how
 * many calls, and which status came back. Bytes collect in the writer until a line feed or a flush
 * hands them over, so an error can show only at that point. Each test sets the sink's limits
 * before its first write, then compares calls where the split matters and received() where only
 * the bytes do. The attempts count also includes refused calls, which is how the tests prove that
 * nothing is tried after a failure.
 */
#include "line_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake_sink.hpp"

namespace kestravon {
namespace {

using testing::FakeSink;

// Returns the status of the last piece only and goes on past a failure. An earlier failure still
// shows in the result because the writer repeats its first failure on later writes.
WriteStatus write_all(LineWriter& writer, const std::vector<std::string>& pieces) {
  WriteStatus status;
  for (const std::string& piece : pieces) {
    status = write_text(writer, piece);
  }
  return status;
}

TEST(LineWriter, HandsEachLineToTheSinkAtItsLineFeed) {
  FakeSink sink;
  LineWriter writer = make_line_writer(sink.as_sink());
  EXPECT_FALSE(write_text(writer, "ab").failed);
  EXPECT_TRUE(sink.calls.empty()) << "nothing may reach the sink before a line feed";
  // "c\n" completes the open "ab"; "de\nf" hands over "de\n" and keeps "f" back; "g\n" then
  // completes "fg\n".
  EXPECT_FALSE(write_all(writer, {"c\n", "de\nf", "g\n"}).failed);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"abc\n", "de\n", "fg\n"}));
}

// A line given in pieces reaches the sink in one call, after what was left open before it; an
// empty piece adds nothing. One longer than the buffer arrives whole and in order, in buffer-sized
// calls.
TEST(LineWriter, LineInPiecesIsHandedOverWholeAtItsEnd) {
  FakeSink sink;
  LineWriter writer = make_line_writer(sink.as_sink());
  EXPECT_FALSE(write_text(writer, "open ").failed);
  EXPECT_FALSE(write_line(writer, {"[FLEET] ", "", std::string_view(), "Active: ", "4\n"}).failed);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"open [FLEET] Active: 4\n"}));

  // Two buffers and 7 bytes more, so the line cannot go out in one call whatever the buffer's size
  // is. Where it is split is left open: only the joined bytes and the upper bound on each call are
  // checked.
  const std::string long_piece(2 * LineWriter::buffer_size + 7, 'x');
  EXPECT_FALSE(write_line(writer, {"head ", long_piece, " tail\n"}).failed);
  EXPECT_EQ(sink.received(), "open [FLEET] Active: 4\nhead " + long_piece + " tail\n");
  for (const std::string& call : sink.calls) {
    EXPECT_LE(call.size(), LineWriter::buffer_size);
  }
}

TEST(LineWriter, LineInPiecesReportsAFailureAndWritesNothingAfterIt) {
  FakeSink sink;
  // The index counts from 0, so the sink takes the first line and refuses from the second on.
  sink.fail_from_call = 1;
  LineWriter writer = make_line_writer(sink.as_sink());
  EXPECT_FALSE(write_line(writer, {"first", "\n"}).failed);
  const WriteStatus failed = write_line(writer, {"second", "\n"});
  EXPECT_EQ(failed, (WriteStatus{.failed = true, .error = EPIPE}));
  const int attempts = sink.attempts;
  EXPECT_EQ(write_line(writer, {"third\n"}), failed);
  EXPECT_EQ(sink.attempts, attempts) << "nothing may be written after a failure";
  EXPECT_EQ(sink.received(), "first\n");
}

TEST(LineWriter, FlushHandsOverAnOpenLineAndNothingWhenEmpty) {
  FakeSink sink;
  LineWriter writer = make_line_writer(sink.as_sink());
  EXPECT_FALSE(flush(writer).failed);
  // attempts rather than calls, because calls would also stay empty if the sink had been asked and
  // had refused.
  EXPECT_EQ(sink.attempts, 0);
  EXPECT_FALSE(write_text(writer, "no line feed").failed);
  EXPECT_FALSE(flush(writer).failed);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"no line feed"}));
}

TEST(LineWriter, LineLongerThanTheBufferArrivesWholeAndInOrder) {
  std::string long_line;
  // Running numbers ("0,1,2,...") make every stretch of the line different, so a chunk that is
  // lost, repeated or out of order changes the text. A run of one letter would hide a swap.
  for (int i = 0; long_line.size() < 3 * LineWriter::buffer_size; ++i) {
    long_line += std::to_string(i) + ',';
  }
  long_line += '\n';

  FakeSink sink;
  LineWriter writer = make_line_writer(sink.as_sink());
  EXPECT_FALSE(write_all(writer, {"head\n", long_line, "tail\n"}).failed);
  EXPECT_EQ(sink.received(), "head\n" + long_line + "tail\n");
  for (const std::string& call : sink.calls) {
    EXPECT_LE(call.size(), LineWriter::buffer_size);
  }
  // The long line's remainder left at its own line feed; had it stayed buffered, it would be
  // joined to this call.
  EXPECT_EQ(sink.calls.back(), "tail\n");
}

TEST(LineWriter, ShortWritesAreContinuedUntilEveryByteIsTaken) {
  FakeSink sink;
  sink.max_bytes_per_call = 3;
  LineWriter writer = make_line_writer(sink.as_sink());
  const std::string text = "[FLEET] Active Agent Pods: 4\nsecond line\n";
  EXPECT_FALSE(write_text(writer, text).failed);
  EXPECT_EQ(sink.received(), text);
  EXPECT_EQ(sink.calls.size(), 14U);  // ceil(29 / 3) + ceil(12 / 3)
}

TEST(LineWriter, FailureIsReportedOnceTheLineIsHandedOverAndSticks) {
  FakeSink sink;
  sink.fail_from_call = 1;
  LineWriter writer = make_line_writer(sink.as_sink());
  EXPECT_FALSE(write_text(writer, "first\n").failed);
  // Without a line feed this makes no sink call, so the sink's refusal cannot be seen yet. The
  // lone "\n" below brings on call 1, which fails.
  EXPECT_FALSE(write_text(writer, "second, still buffered").failed);
  const WriteStatus failed = write_text(writer, "\n");
  EXPECT_EQ(failed, (WriteStatus{.failed = true, .error = EPIPE}));

  const int attempts = sink.attempts;
  EXPECT_EQ(write_text(writer, "third\n"), failed);
  EXPECT_EQ(flush(writer), failed);
  EXPECT_EQ(sink.attempts, attempts) << "nothing may be written after a failure";
  EXPECT_EQ(sink.received(), "first\n");
}

TEST(LineWriter, FailureInTheMiddleOfAShortWrittenLineStopsThere) {
  FakeSink sink;
  sink.max_bytes_per_call = 4;
  // Calls 0 and 1 take "0123" and "4567"; call 2, for the remaining "89\n", fails. The 8 bytes
  // already taken stay with the sink.
  sink.fail_from_call = 2;
  sink.fail_error = ENOSPC;
  LineWriter writer = make_line_writer(sink.as_sink());
  EXPECT_EQ(write_text(writer, "0123456789\n"), (WriteStatus{.failed = true, .error = ENOSPC}));
  EXPECT_EQ(sink.received(), "01234567");
}

TEST(LineWriter, SinkThatTakesNothingIsAFailureNotAnEndlessLoop) {
  FakeSink sink;
  sink.accept_nothing = true;
  LineWriter writer = make_line_writer(sink.as_sink());
  // The sink answers accepted with 0 bytes, so a loop that simply retried the rest would never
  // end. Only the failed flag is checked, not which error goes with it.
  EXPECT_TRUE(write_text(writer, "line\n").failed);
  EXPECT_EQ(sink.attempts, 1);
}

TEST(LineWriter, SinkThatIsNotOpenSwallowsEverythingWithoutAnError) {
  FakeSink sink;
  sink.not_open = true;
  LineWriter writer = make_line_writer(sink.as_sink());
  // The first line meets the closed stream; the 5000 bytes, the last line feed and the flush must
  // then be dropped without another call.
  EXPECT_FALSE(write_all(writer, {"first\n", std::string(5000, 'x'), "\n"}).failed);
  EXPECT_FALSE(flush(writer).failed);
  EXPECT_EQ(sink.attempts, 1) << "a closed stream is not asked again";
  EXPECT_TRUE(sink.calls.empty());
}

}  // namespace
}  // namespace kestravon
