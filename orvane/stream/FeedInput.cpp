/*
 * Moves each host block into the ring on the render thread. push narrows the double samples to
 * floats and applies a per-frame gain ramp from the previous block's gain. It packs each stereo
 * pair into one word and stores the words through a stack buffer in chunks, all inside one
 * beginWrite/endWrite pair. captureChunk handles four frames at a time with vector types and the
 * remainder one frame at a time. The block's peaks are then merged into the shared meters.
 */
#include "orvane/stream/FeedInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvane::stream
{

namespace
{

// Raises the meter only when `value` is larger. A failed exchange reloads `current`, and the loop
// ends once the meter holds at least `value`, even if another thread raised it.
void raisePeak(std::atomic<float>& meter, float value)
{
  float current = meter.load(std::memory_order_relaxed);
  while (value > current && !meter.compare_exchange_weak(current, value, std::memory_order_relaxed))
  {
  }
}

// 256 packed frames make a 2 KiB stack buffer, whatever the host's block size.
constexpr int kChunkFrames = 256; // frames captured on the stack before they go to the ring

// The gain of frame i runs from `from` to `to`: from + (to - from) * (i + 1) / frames, in floats,
// and exactly `to` on the last frame (the formula alone can miss it by an ulp).
struct Ramp
{
  float from;
  float to;
  float length;
  int frames;
};

struct Peaks
{
  float left = 0.0f;
  float right = 0.0f;
};

// Peaks follow std::max(peak, |x|): a NaN sample leaves them alone.
inline float raise(float peak, float x)
{
  const float magnitude = std::fabs(x);
  return peak < magnitude ? magnitude : peak;
}

using Floats = float __attribute__((vector_size(16)));
using Doubles = double __attribute__((vector_size(32)));
using Ints = int32_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;

// Narrows four consecutive doubles to floats; memcpy lets `from` have any alignment.
inline Floats loadFloats(const double* from)
{
  Doubles d;
  std::memcpy(&d, from, sizeof d);
  return __builtin_convertvector(d, Floats);
}

inline Floats magnitude(Floats v)
{
  // Clearing the sign bit gives |x| as fabs does. A NaN stays NaN, so the comparison in raise is
  // false and the peak keeps its value, as in the scalar raise.
  constexpr Ints kMagnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  return reinterpret_cast<Floats>(reinterpret_cast<Ints>(v) & kMagnitude);
}

inline Floats raise(Floats peak, Floats x)
{
  const Floats m = magnitude(x);
  return peak < m ? m : peak;
}

// Frames `first` to `first + n - 1` of the block, ramped and packed into `out`, with their peaks
// raised into `peaks`; whole groups of four frames at a time, the same arithmetic as the rest.
void captureChunk(const double* in0, const double* in1, int first, int n, const Ramp& ramp,
                  uint64_t* out, Peaks& peaks)
{
  const float step = ramp.to - ramp.from;
  const bool flat = step == 0.0f;
  int i = 0;
  if (n >= kLanes)
  {
    Floats p0 = {};
    Floats p1 = {};
    const Floats to = {ramp.to, ramp.to, ramp.to, ramp.to};
    const Ints lastFrame = {ramp.frames, ramp.frames, ramp.frames, ramp.frames};
    for (; i + kLanes <= n; i += kLanes)
    {
      Floats g = to;
      if (!flat)
      {
        // k is the 1-based frame number in the whole block, so chunks continue one ramp. With 4
        // frames from 0 to 1, the gains are 0.25, 0.5, 0.75 and 1.
        const int k = first + i + 1;
        const Ints position = Ints{k, k + 1, k + 2, k + 3};
        g = ramp.from + step * __builtin_convertvector(position, Floats) / ramp.length;
        g = position == lastFrame ? to : g;
      }
      const Floats left = g * loadFloats(in0 + i);
      const Floats right = in1 != nullptr ? g * loadFloats(in1 + i) : Floats{};
      p0 = raise(p0, left);
      p1 = raise(p1, right);
      // Interleaves to L0 R0 L1 R1 and L2 R2 L3 R3, the same bytes packFrame gives each pair.
      const Floats low = __builtin_shufflevector(left, right, 0, 4, 1, 5);
      const Floats high = __builtin_shufflevector(left, right, 2, 6, 3, 7);
      std::memcpy(out + i, &low, sizeof low);
      std::memcpy(out + i + 2, &high, sizeof high);
    }
    for (int lane = 0; lane < kLanes; ++lane)
    {
      peaks.left = raise(peaks.left, p0[lane]);
      peaks.right = raise(peaks.right, p1[lane]);
    }
  }
  for (; i < n; ++i)
  {
    const int k = first + i + 1;
    const float g =
        flat || k == ramp.frames ? ramp.to : ramp.from + step * static_cast<float>(k) / ramp.length;
    const float left = g * static_cast<float>(in0[i]);
    const float right = in1 != nullptr ? g * static_cast<float>(in1[i]) : 0.0f;
    peaks.left = raise(peaks.left, left);
    if (in1 != nullptr)
      peaks.right = raise(peaks.right, right);
    out[i] = FeedFifo::packFrame(left, right);
  }
}

} // namespace

// The ring is made only once. It is published before mOpen is set, so a push that sees the input
// open also finds the ring.
void FeedInput::open()
{
  if (!mFifo)
  {
    mFifo = std::make_unique<FeedFifo>();
    mFifoLive.store(mFifo.get(), std::memory_order_release);
  }
  mOpen.store(true, std::memory_order_release);
}

void FeedInput::setChannels(int inputChannels)
{
  // Ignored while the input is open, since the render thread then sets the count itself.
  if (inputChannels >= 1 && !isOpen())
    mChannels.store(std::min(inputChannels, kMaxChannels), std::memory_order_relaxed);
}

void FeedInput::push(const double* const* inputs, int inputChannels, int frames, float gain)
{
  if (inputChannels < 1 || inputs == nullptr || frames < 1 ||
      !mOpen.load(std::memory_order_acquire))
  {
    // Left unprimed, the next written block starts its ramp at its own gain, not at the gain from
    // before the gap.
    mGainPrimed = false;
    return;
  }
  FeedFifo* fifo = mFifoLive.load(std::memory_order_acquire);
  if (fifo == nullptr)
    return;

  const int ch = std::min(inputChannels, 2);
  if (mChannels.load(std::memory_order_relaxed) != ch)
    mChannels.store(ch, std::memory_order_relaxed);
  if (!mGainPrimed)
  {
    mLastGain = gain;
    mGainPrimed = true;
  }

  const uint64_t count = static_cast<uint64_t>(frames);
  // Example: last gain 0.5, gain 1, 2 frames gives gains 0.75, then exactly 1.
  const Ramp ramp{mLastGain, gain, static_cast<float>(frames), frames};
  const double* in0 = inputs[0];
  const double* in1 = ch >= 2 ? inputs[1] : nullptr;
  Peaks peaks;
  uint64_t packed[kChunkFrames];
  // One beginWrite covers the whole block: pending announces every frame before the first store,
  // and endWrite publishes head once at the end.
  const uint64_t h = fifo->beginWrite(count);
  for (int done = 0; done < frames; done += kChunkFrames)
  {
    const int n = std::min(kChunkFrames, frames - done);
    captureChunk(in0 + done, in1 != nullptr ? in1 + done : nullptr, done, n, ramp, packed, peaks);
    fifo->storeFrames(h + static_cast<uint64_t>(done), packed, static_cast<uint64_t>(n));
  }
  fifo->endWrite(h + count);
  mLastGain = gain;

  raisePeak(mPeak[0], peaks.left);
  if (ch >= 2)
    raisePeak(mPeak[1], peaks.right);
}

} // namespace orvane::stream
