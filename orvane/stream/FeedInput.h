// The capture end of one output: its ring, level ramp state, channel count, peak meters, sample
// rate and target delay. The render thread writes blocks into it; the sender thread reads through
// its pump; the main thread opens it and sets the rate and delay.
#pragma once

#include "orvane/stream/FeedFifo.h"

#include <atomic>
#include <memory>

namespace orvane::stream
{

class FeedInput
{
public:
  static constexpr double kDefaultSampleRate = 48000.0;
  static constexpr double kDefaultDelaySeconds = 0.04;
  static constexpr int kMaxChannels = 2;

  // [main-thread] Creates the ring on first use (kept for the life of the input, positions
  // included), then lets the render thread write.
  void open();
  // [main-thread] Stops the render thread's writes; the ring keeps its contents.
  void close() { mOpen.store(false, std::memory_order_release); }
  bool isOpen() const { return mOpen.load(std::memory_order_acquire); }

  // [audio-thread] One block of the host's input into the ring with a linear gain ramp from the
  // previous block's gain to `gain` (exactly `gain` on the last frame), raising the peak meters.
  // A closed input, no input channel, no buffers or no frames only clears the primed flag.
  void push(const double* const* inputs, int inputChannels, int frames, float gain);

  // [any-thread] Peak meters: the editor takes and clears them.
  float takePeak(int channel)
  {
    return mPeak[channel & 1].exchange(0.0f, std::memory_order_acq_rel);
  }
  float peak(int channel) const { return mPeak[channel & 1].load(std::memory_order_relaxed); }

  // [any-thread] Channels the render thread last wrote: min(input channels, 2).
  int channels() const { return mChannels.load(std::memory_order_relaxed); }
  // [main-thread] While the input is closed: the host's configured input channels, so that a
  // sender starts with the count the first block brings. Fewer than one channel changes nothing.
  void setChannels(int inputChannels);
  // [main-thread] writes; [sender-thread] reads.
  double sampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  void setSampleRate(double rate) { mSampleRate.store(rate, std::memory_order_relaxed); }
  double delaySeconds() const { return mDelaySeconds.load(std::memory_order_relaxed); }
  void setDelaySeconds(double seconds) { mDelaySeconds.store(seconds, std::memory_order_relaxed); }

  // [sender-thread] The ring; null until the first open.
  FeedFifo* fifo() const { return mFifoLive.load(std::memory_order_acquire); }

private:
  std::unique_ptr<FeedFifo> mFifo;            // owned ring, created by open
  std::atomic<FeedFifo*> mFifoLive{nullptr};  // written by open, read by the render thread
  std::atomic<bool> mOpen{false};             // written by the main thread
  float mLastGain = 0.0f;                     // render thread only
  bool mGainPrimed = false;                   // render thread only
  std::atomic<int> mChannels{2};              // written by the render thread (and setChannels)
  std::atomic<float> mPeak[2] = {0.0f, 0.0f}; // raised by the render thread, taken by the editor
  std::atomic<double> mSampleRate{kDefaultSampleRate};     // written by the main thread
  std::atomic<double> mDelaySeconds{kDefaultDelaySeconds}; // written by the main thread
};

} // namespace orvane::stream
