// A lock-free ring of interleaved stereo float frames with one writer (the render thread) and one
// reader (a sender thread's pump). Positions only grow; a position p lives in slot p & kMask.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvane::stream
{

// ThreadSanitizer does not model stand-alone fences; under it the frames carry the orderings.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kFeedFifoFences = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kFeedFifoFences = false;
#else
inline constexpr bool kFeedFifoFences = true;
#endif
#else
inline constexpr bool kFeedFifoFences = true;
#endif

class FeedFifo
{
public:
  static constexpr uint64_t kCapacity = 262144;
  static constexpr uint64_t kMask = kCapacity - 1;

  // [main-thread] Allocates and zeroes the frames; all positions start at 0.
  FeedFifo();

  // [audio-thread] Appends `frames` frames. `source(i, left, right)` supplies frame i. `pending` is
  // published before the first frame and `head` after the last one (release).
  template <typename Source>
  void write(uint64_t frames, Source&& source)
  {
    const uint64_t h = mHead.load(std::memory_order_relaxed);
    mPending.store(h + frames, std::memory_order_relaxed);
    if constexpr (kFeedFifoFences)
      std::atomic_thread_fence(std::memory_order_release);
    for (uint64_t i = 0; i < frames; ++i)
    {
      float left = 0.0f;
      float right = 0.0f;
      source(i, left, right);
      const uint64_t slot = (h + i) & kMask;
      mData[2 * slot].store(left, kFrameStore);
      mData[2 * slot + 1].store(right, kFrameStore);
    }
    mHead.store(h + frames, std::memory_order_release);
  }

  // [sender-thread] Reader side. Load `head` before the frames; after the frame loads, call
  // `fenceAfterFrames` and only then load `pending` to learn whether they were overwritten.
  uint64_t head() const { return mHead.load(std::memory_order_acquire); }
  uint64_t pending() const { return mPending.load(std::memory_order_acquire); }
  uint64_t read() const { return mRead.load(std::memory_order_relaxed); }
  void setRead(uint64_t position) { mRead.store(position, std::memory_order_relaxed); }
  float sample(uint64_t position, int channel) const
  {
    return mData[2 * (position & kMask) + (channel & 1)].load(kFrameLoad);
  }
  static void fenceAfterFrames()
  {
    if constexpr (kFeedFifoFences)
      std::atomic_thread_fence(std::memory_order_acquire);
  }

private:
  static constexpr std::memory_order kFrameStore =
      kFeedFifoFences ? std::memory_order_relaxed : std::memory_order_release;
  static constexpr std::memory_order kFrameLoad =
      kFeedFifoFences ? std::memory_order_relaxed : std::memory_order_acquire;

  std::unique_ptr<std::atomic<float>[]> mData; // written by the render thread, read by the pump
  std::atomic<uint64_t> mHead{0};              // written by the render thread
  std::atomic<uint64_t> mPending{0};           // written by the render thread
  std::atomic<uint64_t> mRead{0};              // written by the sender thread
};

} // namespace orvane::stream
