/*
 * Runs report_hub on chosen seeds over a FakeSink and compares the whole output byte for byte. The
 * seeds vary one thing at a time: the number of agents, whether there is an adapter, its name or
 * its size. The banner is cut from the expected report, so the expected texts here spell out only
 * the lines that follow it. The last test makes each write fail in turn to check that the report
 * stops there.
 */
#include "runner.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "expected_report.hpp"
#include "fake_sink.hpp"

namespace kestravon {
namespace {

using testing::FakeSink;

// The report's first line, its line feed included.
const std::string banner(testing::expected_report.substr(0,
                                                         testing::expected_report.find('\n') + 1));

// For seeds whose report must succeed. The checks in here do not stop the test, so the caller
// still gets the text and compares it.
std::string report_for(const HubSeed& seed) {
  FakeSink sink;
  LineWriter out = make_line_writer(sink.as_sink());
  EXPECT_FALSE(report_hub(seed, out).failed);
  EXPECT_EQ(out.buffered, 0U) << "every line ends with a line feed, so nothing stays buffered";
  return sink.received();
}

// Only the name and the size appear in the report's adapter line, so the other fields can be
// fixed.
AdapterRow adapter_named(std::string_view name, std::uint64_t size_bytes) {
  return AdapterRow{.name = name,
                    .base_model = "base",
                    .size_bytes = size_bytes,
                    .counter = 0,
                    .timestamp_ms = 0};
}

TEST(ReportHub, BuiltinDataGivesTheThreeLinesByteForByteOneWriteEach) {
  FakeSink sink;
  LineWriter out = make_line_writer(sink.as_sink());
  EXPECT_FALSE(report_hub(builtin_hub_seed, out).failed);
  EXPECT_EQ(sink.received(), testing::expected_report);
  // An ASSERT, because front() below needs at least one call.
  ASSERT_EQ(sink.calls.size(), 3U) << "one write a line";
  for (const std::string& call : sink.calls) {
    // The first line feed is also the last byte, so each call holds exactly one line.
    EXPECT_EQ(call.find('\n'), call.size() - 1) << call;
  }
  EXPECT_EQ(sink.calls.front().size(), 75U) << "the banner line, its line feed included";
}

TEST(ReportHub, EmptyFleetCountsZero) {
  const std::string report = report_for({.agents = {}, .adapter = builtin_adapter});
  EXPECT_EQ(report, banner + "[FLEET] Active Agent Pods: 0\n" +
                        "[LORA] Adapter: Company_Domain_LoRA_v1 (14.13 MB)\n");
}

TEST(ReportHub, EmptySlotLeavesOutTheAdapterLine) {
  const std::string report = report_for({.agents = builtin_agents, .adapter = std::nullopt});
  EXPECT_EQ(report, banner + "[FLEET] Active Agent Pods: 4\n");
}

TEST(ReportHub, DuplicateRegistrationsAreAllCounted) {
  // Two equal rows and a different one must give 3; counting distinct agents would give 2.
  const std::array twice = {builtin_agents[0], builtin_agents[0], builtin_agents[1]};
  const std::string report = report_for({.agents = twice, .adapter = std::nullopt});
  EXPECT_EQ(report, banner + "[FLEET] Active Agent Pods: 3\n");
}

TEST(ReportHub, AdapterNameIsWrittenAsItsBytesUnchanged) {
  // "Modèle_日本語_LoRA_🧠" with quotes, percent signs and a backslash that must not be
  // escaped.
  const std::string name =
      "Mod\xC3\xA8le_\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E_\"%s\\n\"_\xF0\x9F\xA7\xA0";
  const std::string report =
      report_for({.agents = {}, .adapter = adapter_named(name, std::uint64_t{1} << 20)});
  EXPECT_EQ(report,
            banner + "[FLEET] Active Agent Pods: 0\n[LORA] Adapter: " + name + " (1.00 MB)\n");
}

struct FigureCase {
  std::uint64_t size_bytes;
  const char* figure;
};

// The figure is the size divided by 1048576, rounded to two decimals with ties to even: 14820000
// gives 14.1335, so 14.13. One byte short of 5 units rounds up to 5.00. The largest size, 2^64 -
// 1, rounds up to 2^44 units; multiplying it by 100 in 64 bits would overflow.
const auto figure_cases = std::to_array<FigureCase>({
    {0, "0.00"},
    {std::uint64_t{1} << 20, "1.00"},
    {std::uint64_t{1} << 17, "0.12"},  // 0.125, a tie kept on the even 2
    {std::uint64_t{3} << 17, "0.38"},  // 0.375, a tie raised to the even 8
    {(std::uint64_t{5} << 20) - 1, "5.00"},
    {14'820'000, "14.13"},
    {UINT64_MAX, "17592186044416.00"},
});

TEST(ReportHub, AdapterSizeFigureInUnitsOf2To20Bytes) {
  for (const FigureCase& row : figure_cases) {
    SCOPED_TRACE(row.figure);
    const std::string report =
        report_for({.agents = {}, .adapter = adapter_named("A_v1", row.size_bytes)});
    EXPECT_EQ(report, banner + "[FLEET] Active Agent Pods: 0\n[LORA] Adapter: A_v1 (" + row.figure +
                          " MB)\n");
  }
}

TEST(ReportHub, StopsAtTheFirstFailedWrite) {
  // The report makes one write for each of its three lines. With failing_call 2, the banner and
  // fleet lines are taken and the third attempt fails: 3 attempts, 2 successful calls.
  for (int failing_call = 0; failing_call < 3; ++failing_call) {
    SCOPED_TRACE(failing_call);
    FakeSink sink;
    sink.fail_from_call = failing_call;
    LineWriter out = make_line_writer(sink.as_sink());
    EXPECT_EQ(report_hub(builtin_hub_seed, out), (WriteStatus{.failed = true, .error = EPIPE}));
    EXPECT_EQ(sink.attempts, failing_call + 1) << "no write may follow a failed one";
    EXPECT_EQ(sink.calls.size(), static_cast<std::size_t>(failing_call));
  }
}

}  // namespace
}  // namespace kestravon
