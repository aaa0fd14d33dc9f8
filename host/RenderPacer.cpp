/*
 * Computes each block's due time from the run's start and frame count, and puts the render thread
 * to sleep until then; stop() ends that sleep at once.
 */
#include "host/RenderPacer.h"

namespace orvane::host
{

RenderPacer::Clock::time_point RenderPacer::due(Clock::time_point start, uint64_t frames,
                                                uint32_t sampleRate)
{
  using Tick = Clock::duration;
  constexpr auto kTicksPerSecond = uint64_t(Tick::period::den / Tick::period::num);
  // The tick count per second is only exact when the clock's period has numerator 1.
  static_assert(Tick::period::num == 1 && kTicksPerSecond > 0);
  if (sampleRate == 0)
    return start;
  // Whole seconds and the frames left over apart, so that the product cannot overflow.
  const uint64_t seconds = frames / sampleRate;
  const uint64_t rest = frames % sampleRate;
  // For example, 100000 frames at 48000 Hz give 2 seconds and 4000 frames. At 1e9 ticks a second,
  // that is 2e9 plus 4000e9/48000 = 83333333 ticks, rounded down.
  return start + Tick(Tick::rep(seconds * kTicksPerSecond + rest * kTicksPerSecond / sampleRate));
}

bool RenderPacer::sleepUntil(Clock::time_point deadline)
{
  std::unique_lock lock(mMutex);
  // wait_until returns the predicate's value, so a true result means stop was asked for.
  return !mWake.wait_until(lock, deadline, [this] { return stopRequested(); });
}

void RenderPacer::stop()
{
  {
    const std::lock_guard lock(mMutex);
    mStop.store(true, std::memory_order_release);
  }
  mWake.notify_all();
}

} // namespace orvane::host
