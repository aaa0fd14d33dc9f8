// Writes the plug-in's output audio to a WAV file on a thread of its own: the render thread puts
// interleaved frames into ring(), and this thread drains it into a WavWriter, so that no file
// access happens on the render thread.
#pragma once

#include "host/SpscRing.h"
#include "host/WavWriter.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace orvane::host
{

class OutputWriter
{
public:
  OutputWriter(uint32_t channels, uint32_t maxFrames);
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;
  ~OutputWriter();

  // Creates the file (under a temporary name) and starts the thread. [main-thread]
  bool start(const std::string& path, uint32_t sampleRate, std::string& error);
  // Drains what is left, stops the thread, fills in the sizes and renames the file into place.
  // A stream whose reader closed it took all it wanted: that is no failure. Call after the
  // render thread has stopped. [main-thread]
  bool finish(std::string& error);

  // The ring the render thread writes interleaved frames into. [audio-thread] writes
  SpscRing& ring() { return mRing; }
  // True once the thread stopped writing, so that the run ends: a write failed (the file is then
  // dropped), or the stream's reader closed it. [any-thread]
  bool failed() const { return mFailed.load(std::memory_order_acquire); }
  // True when the file reached the format's size limit and later audio was left out.
  bool full() const { return mWriter.full(); }

private:
  void run();

  const uint32_t mChannels;
  SpscRing mRing;
  WavWriter mWriter;                   // writer thread while it runs
  std::string mError;                  // writer thread, read after join
  std::atomic<bool> mFailed{false};    // writer thread
  std::atomic<bool> mFinishing{false}; // main thread
  std::thread mThread;
};

} // namespace orvane::host
