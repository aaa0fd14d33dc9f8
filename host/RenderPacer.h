// The render thread's real-time pace, as an audio device's: when each block is due, counted from
// the start so that no error builds up, and one sleep until that time that a stop ends at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvane::host
{

class RenderPacer
{
public:
  using Clock = std::chrono::steady_clock;

  // When the block that follows `frames` frames is due: `start` plus their length at
  // `sampleRate`, exact to the clock's tick (rounded down), however long the run; `start` itself at
  // a rate of 0. [any-thread]
  static Clock::time_point due(Clock::time_point start, uint64_t frames, uint32_t sampleRate);

  // Sleeps until `deadline`, in one wait. False, at once, when asked to stop before or during
  // it. [render-thread]
  bool sleepUntil(Clock::time_point deadline);

  // Asks the sleeper to stop and wakes it. [any-thread]
  void stop();
  // [any-thread]
  bool stopRequested() const { return mStop.load(std::memory_order_acquire); }

private:
  std::mutex mMutex;
  std::condition_variable mWake;
  std::atomic<bool> mStop{false}; // written under mMutex, so that a sleeper cannot miss it
};

} // namespace orvane::host
