// A lock-free ring of interleaved stereo float frames with one writer (the render thread) and one
// reader (a sender thread's pump). Positions only grow; a position p lives in slot p & kMask.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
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

  // A frame as one word: the bytes of its left float, then those of its right float.
  static uint64_t packFrame(float left, float right)
  {
    const float pair[2] = {left, right};
    uint64_t frame = 0;
    std::memcpy(&frame, pair, sizeof frame);
    return frame;
  }
  static float frameSample(uint64_t frame, int channel)
  {
    float pair[2];
    std::memcpy(pair, &frame, sizeof pair);
    return pair[channel & 1];
  }

  // [audio-thread] A write of `frames` frames in three steps: beginWrite publishes `pending` and
  // returns the first position (the current head); storeFrames then stores the frames, in order
  // and in any number of calls; endWrite publishes `head` after them (release).
  uint64_t beginWrite(uint64_t frames)
  {
    const uint64_t h = mHead.load(std::memory_order_relaxed);
    mPending.store(h + frames, std::memory_order_relaxed);
    if constexpr (kFeedFifoFences)
      std::atomic_thread_fence(std::memory_order_release);
    return h;
  }
  // Frames at positions `position` onward: one contiguous run of slots, or two around the end.
  void storeFrames(uint64_t position, const uint64_t* frames, uint64_t count)
  {
    while (count > 0)
    {
      const uint64_t slot = position & kMask;
      const uint64_t run = count < kCapacity - slot ? count : kCapacity - slot;
      std::atomic<uint64_t>* to = mFrames.get() + slot;
      for (uint64_t k = 0; k < run; ++k)
        to[k].store(frames[k], kFrameStore);
      position += run;
      frames += run;
      count -= run;
    }
  }
  void endWrite(uint64_t head) { mHead.store(head, std::memory_order_release); }

  // [audio-thread] Appends `frames` frames, one at a time: `source(i, left, right)` supplies
  // frame i.
  template <typename Source>
  void write(uint64_t frames, Source&& source)
  {
    const uint64_t h = beginWrite(frames);
    for (uint64_t i = 0; i < frames; ++i)
    {
      float left = 0.0f;
      float right = 0.0f;
      source(i, left, right);
      const uint64_t frame = packFrame(left, right);
      storeFrames(h + i, &frame, 1);
    }
    endWrite(h + frames);
  }

  // [sender-thread] Reader side. Load `head` before the frames; after the frame loads, call
  // `fenceAfterFrames` and only then load `pending` to learn whether they were overwritten.
  uint64_t head() const { return mHead.load(std::memory_order_acquire); }
  uint64_t pending() const { return mPending.load(std::memory_order_acquire); }
  uint64_t read() const { return mRead.load(std::memory_order_relaxed); }
  void setRead(uint64_t position) { mRead.store(position, std::memory_order_relaxed); }
  uint64_t frame(uint64_t position) const { return mFrames[position & kMask].load(kFrameLoad); }
  float sample(uint64_t position, int channel) const
  {
    return frameSample(frame(position), channel);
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

  // Written by the render thread, read by the pump.
  std::unique_ptr<std::atomic<uint64_t>[]> mFrames;
  std::atomic<uint64_t> mHead{0};    // written by the render thread
  std::atomic<uint64_t> mPending{0}; // written by the render thread
  std::atomic<uint64_t> mRead{0};    // written by the sender thread
};

} // namespace orvane::stream
