// --status: one line on standard error each time an output's status changes, in the words of the
// editor's status line, e.g. "12.4 s  SRT  Sending to 127.0.0.1:9000". All calls [main-thread].
#pragma once

#include "platform/iplug/AudioUnitABI.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane::host
{

class PluginInstance;

class StatusReporter
{
public:
  using Clock = std::chrono::steady_clock;

  // Lines go to out; their times count from start.
  StatusReporter(std::FILE* out, Clock::time_point start);

  // Reads both outputs' status from the plug-in and prints what changed.
  void poll(const PluginInstance& plugin, Clock::time_point now);
  // Prints a line when output's status differs from the one printed last. A change of the
  // dropout count alone is printed at most once per kDropoutInterval, so that a stream of
  // dropouts does not flood the terminal.
  void update(uint32_t output, const iplug::au::OutputStatus& status, Clock::time_point now);

  static constexpr auto kDropoutInterval = std::chrono::seconds(1);

private:
  struct Shown
  {
    bool printed = false;
    int32_t kind = 0;
    std::string text;
    std::string detail;
    uint32_t dropouts = 0;
    Clock::time_point at;
  };

  std::FILE* mOut;
  Clock::time_point mStart;
  std::array<Shown, 2> mShown; // by output: NDI, SRT
};

} // namespace orvane::host
