// The SRT sender: sends the track's audio as an SRT stream. For now only its capture input: run
// opens it, stop closes it; no thread runs yet. [main-thread] unless stated.
#pragma once

#include "orvane/stream/FeedInput.h"

namespace orvane::srt
{

class SrtOutput
{
public:
  SrtOutput() = default;
  ~SrtOutput();
  SrtOutput(const SrtOutput&) = delete;
  SrtOutput& operator=(const SrtOutput&) = delete;

  // [any-thread] The capture end the audio callback writes into.
  stream::FeedInput& input() { return mInput; }
  const stream::FeedInput& input() const { return mInput; }

  void run();
  void stop();
  bool running() const { return mRunning; }

private:
  stream::FeedInput mInput;
  bool mRunning = false;
};

} // namespace orvane::srt
