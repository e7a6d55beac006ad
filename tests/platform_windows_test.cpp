// Standard output on Windows when it is a pipe in non-blocking mode (PIPE_NOWAIT) that is full:
// the writer must wait for the slow reader, not fail.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

#include "line_writer.hpp"
#include "platform/platform.hpp"

namespace kestravon {
namespace {

TEST(WindowsStandardOutput, AFullNonBlockingPipeIsWaitedFor) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_NE(CreatePipe(&read_end, &write_end, nullptr, 4096), 0);
  DWORD no_wait = PIPE_NOWAIT;
  ASSERT_NE(SetNamedPipeHandleState(write_end, &no_wait, nullptr, nullptr), 0);
  std::size_t filling = 0;
  const std::array<char, 512> filler{};
  for (DWORD written = 1; written > 0; filling += written) {
    written = 0;
    ASSERT_NE(WriteFile(write_end, filler.data(), 512, &written, nullptr), 0);
  }
  ASSERT_GT(filling, 0U);

  std::string received;
  std::thread slow_reader([&] {
    std::array<char, 256> piece{};
    DWORD got = 0;
    Sleep(50);  // the writer meets a full pipe first
    while (ReadFile(read_end, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) != 0 &&
           got > 0) {
      received.append(piece.data(), got);
      Sleep(2);
    }
  });

  const HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_NE(SetStdHandle(STD_OUTPUT_HANDLE, write_end), 0);
  LineWriter out = make_line_writer(platform::standard_output());
  const WriteStatus status = write_text(out, "[FLEET] Active Agent Pods: 4\n");
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  CloseHandle(write_end);  // the reader sees the end once everything is read
  slow_reader.join();
  CloseHandle(read_end);

  EXPECT_FALSE(status.failed) << "error " << status.error;
  ASSERT_GE(received.size(), filling);
  EXPECT_EQ(received.substr(filling), "[FLEET] Active Agent Pods: 4\n");
}

}  // namespace
}  // namespace kestravon
