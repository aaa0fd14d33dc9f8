// The NDI sender: publishes the track's audio as an NDI source. For now only its capture input:
// run opens it, stop closes it; no thread runs yet. [main-thread] unless stated.
#pragma once

#include "orvane/stream/FeedInput.h"

#include <string>

namespace orvane::ndi
{

class NdiOutput
{
public:
  NdiOutput() = default;
  ~NdiOutput();
  NdiOutput(const NdiOutput&) = delete;
  NdiOutput& operator=(const NdiOutput&) = delete;

  // [any-thread] The capture end the audio callback writes into.
  stream::FeedInput& input() { return mInput; }
  const stream::FeedInput& input() const { return mInput; }

  void run(const std::string& name);
  void stop();
  bool running() const { return mRunning; }

private:
  stream::FeedInput mInput;
  bool mRunning = false;
  std::string mName;
};

} // namespace orvane::ndi
