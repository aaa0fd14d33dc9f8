#include "host/StatusReporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace orvane::host
{
namespace
{

using Clock = StatusReporter::Clock;
using std::chrono::milliseconds;

iplug::au::OutputStatus status(int kind, const char* text, const char* detail,
                               uint32_t dropouts = 0)
{
  iplug::au::OutputStatus s{};
  s.kind = kind;
  s.dropouts = dropouts;
  std::strncpy(s.text, text, sizeof s.text - 1);
  std::strncpy(s.detail, detail, sizeof s.detail - 1);
  return s;
}

std::string printed(std::FILE* file)
{
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;)
    text.push_back(char(c));
  return text;
}

// A run of one listener and its NDI output, fed to the reporter tick by tick: a line appears only
// when what the editor shows changes, each with its time since start; a dropout count that keeps
// rising is printed at most once a second, and its latest value comes with the next line.
TEST(StatusReporterTest, PrintsEachChangeInTheEditorsWords)
{
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const Clock::time_point start{};
  StatusReporter reporter(file, start);
  const struct
  {
    int ms;
    uint32_t output;
    iplug::au::OutputStatus status;
  } ticks[] = {
      {0, iplug::au::kOutputNdi, status(1, "Sending", "no receivers yet")},
      {0, iplug::au::kOutputSrt, status(2, "Waiting for a receiver", "on port 9000")},
      {20, iplug::au::kOutputSrt, status(2, "Waiting for a receiver", "on port 9000")},
      {12400, iplug::au::kOutputSrt, status(1, "Sending to 127.0.0.1:53122", "it called in")},
      {12420, iplug::au::kOutputSrt, status(1, "Sending to 127.0.0.1:53122", "it called in", 1)},
      {12440, iplug::au::kOutputSrt, status(1, "Sending to 127.0.0.1:53122", "it called in", 2)},
      {13420, iplug::au::kOutputSrt, status(1, "Sending to 127.0.0.1:53122", "it called in", 3)},
      {13440, iplug::au::kOutputSrt, status(2, "Waiting for a receiver", "on port 9000", 3)},
      {14000, iplug::au::kOutputNdi, status(0, "Off", "Orvane is bypassed")},
      {14000, iplug::au::kOutputSrt, status(3, "Cannot find nowhere.invalid.", "", 3)},
      // A host text as typed, with a terminal's escape sequence in it.
      {14020, iplug::au::kOutputSrt, status(2, "Calling a\x1b[2Jb:9000", "", 3)},
  };
  for (const auto& tick : ticks)
    reporter.update(tick.output, tick.status, start + milliseconds(tick.ms));
  EXPECT_EQ(printed(file), "0.0 s  NDI  Sending \u00b7 no receivers yet\n"
                           "0.0 s  SRT  Waiting for a receiver \u00b7 on port 9000\n"
                           "12.4 s  SRT  Sending to 127.0.0.1:53122 \u00b7 it called in\n"
                           "13.4 s  SRT  Sending to 127.0.0.1:53122 \u00b7 it called in  "
                           "dropouts 3\n"
                           "13.4 s  SRT  Waiting for a receiver \u00b7 on port 9000\n"
                           "14.0 s  NDI  Off \u00b7 Orvane is bypassed\n"
                           "14.0 s  SRT  Cannot find nowhere.invalid.\n"
                           "14.0 s  SRT  Calling a\\x1b[2Jb:9000\n");
  std::fclose(file);
}

} // namespace
} // namespace orvane::host
