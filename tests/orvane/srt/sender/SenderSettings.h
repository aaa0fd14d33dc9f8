// Sender settings for the tests: the mode, codec, port and latency a test names, and a caller
// that calls 127.0.0.1. [any-thread]
#pragma once

#include "orvane/srt/Settings.h"

namespace orvane::srt::test
{

inline Settings settingsFor(int mode, int codec, int port, int latency)
{
  Settings s;
  s.mode = mode;
  s.codec = codec;
  s.port = port;
  s.latency = latency;
  if (mode == Settings::kModeCaller)
    s.host = "127.0.0.1";
  return s;
}

} // namespace orvane::srt::test
