// Rational polyphase resampler from the host's rate to the stream's rate: a Kaiser-windowed sinc
// prototype split into L phases, or a straight pass-through at equal rates. Non-finite input
// samples are taken as silence. Owned by the muxer chain; only the SRT sender thread touches it.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orvane::srt
{

class Resampler
{
public:
  static constexpr int kMaxChannels = 2;
  static constexpr int kMinRate = 1000;
  static constexpr int kMaxRate = 768000;
  static constexpr int kBaseTaps = 64;
  // A ratio whose prototype would need more coefficients than this (a rate such as 44101 Hz) is
  // refused instead of designing a filter of millions of taps.
  static constexpr std::size_t kMaxCoefficients = 65536;
  static constexpr int kChunkFrames = 1920; // input frames filtered per pass

  // [sender-thread] Sets the ratio, clears the history and counters and designs the filter.
  // Returns false, and emits nothing from then on, when a rate lies outside kMinRate..kMaxRate or
  // the reduced ratio needs more than kMaxCoefficients; the channel count is clamped to 1..2.
  // `portable` keeps to the plain vector code even where the machine offers more.
  bool configure(int inRate, int outRate, int channels, bool portable = false);

  // [sender-thread] Takes `frames` planar frames (channel c of frame i at block[c * stride + i])
  // and calls `emit(const float*)` with each output frame that became due, in order, each
  // `channels()` floats. Allocates nothing.
  template <typename Emit>
  void pushBlock(const float* block, std::size_t stride, int frames, Emit&& emit)
  {
    if (mBypass)
    {
      float y[kMaxChannels];
      for (int i = 0; i < frames; ++i)
      {
        for (int c = 0; c < mChannels; ++c)
          y[c] = finite(block[c * stride + i]);
        emit(static_cast<const float*>(y));
      }
      return;
    }
    if (!mValid)
      return;
    for (int done = 0; done < frames;)
    {
      const int n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
      float* left = mHistory.data();
      float* right = left + (mChannels - 1) * mRowLength;
      for (int i = 0; i < n; ++i)
      {
        left[mTaps - 1 + i] = finite(block[done + i]);
        right[mTaps - 1 + i] = finite(block[(mChannels - 1) * stride + done + i]);
      }
      filterChunk(n, emit);
      std::memmove(left, left + n, sizeof(float) * (mTaps - 1));
      std::memmove(right, right + n, sizeof(float) * (mTaps - 1));
      done += n;
    }
  }

  // [sender-thread] One interleaved frame of `channels()` floats; blocks cost far less per frame.
  template <typename Emit>
  void pushFrame(const float* x, Emit&& emit)
  {
    pushBlock(x, 1, 1, emit);
  }

  int channels() const { return mChannels; }
  int up() const { return mUp; }
  int down() const { return mDown; }
  int taps() const { return mTaps; }
  bool bypass() const { return mBypass; }
  bool valid() const { return mValid; }

private:
  // Two output frames of two channels at once: `taps` coefficients against contiguous runs of
  // the history, oldest sample first. Picked for the machine at configure.
  using PairKernel = void (*)(const float* coefA, const float* coefB, const float* leftA,
                              const float* rightA, const float* leftB, const float* rightB,
                              int taps, float* yA, float* yB);

  static float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

  // Emits every output due over the n newest inputs, two at a time where it can.
  template <typename Emit>
  void filterChunk(int n, Emit& emit)
  {
    const float* left = mHistory.data();
    const float* right = left + (mChannels - 1) * mRowLength;
    bool held = false;
    int64_t heldPhase = 0;
    int heldInput = 0;
    float yA[kMaxChannels] = {};
    float yB[kMaxChannels] = {};
    for (int i = 0; i < n; ++i)
    {
      for (; mPhase < mUp; mPhase += mDown)
      {
        if (!held)
        {
          held = true;
          heldPhase = mPhase;
          heldInput = i;
          continue;
        }
        mPairKernel(coef(heldPhase), coef(mPhase), left + heldInput, right + heldInput, left + i,
                    right + i, mTaps, yA, yB);
        emit(static_cast<const float*>(yA));
        emit(static_cast<const float*>(yB));
        held = false;
      }
      mPhase -= mUp;
    }
    if (held)
    {
      mPairKernel(coef(heldPhase), coef(heldPhase), left + heldInput, right + heldInput,
                  left + heldInput, right + heldInput, mTaps, yA, yB);
      emit(static_cast<const float*>(yA));
    }
  }

  const float* coef(int64_t phase) const
  {
    return mCoef.data() + static_cast<std::size_t>(phase) * mTaps;
  }

  int mChannels = kMaxChannels;
  int mUp = 1;
  int mDown = 1;
  int mTaps = kBaseTaps;
  bool mBypass = true;
  bool mValid = true;
  PairKernel mPairKernel = nullptr;
  // Phase-major, each phase's taps oldest sample first.
  std::vector<float> mCoef;
  // Per channel a row of mRowLength floats: the mTaps - 1 inputs before the current chunk, then
  // the chunk. A mono resampler runs its one row as both channels.
  std::vector<float> mHistory;
  std::size_t mRowLength = 0;
  // The next output's position after the newest input, in steps of 1 / (up x input rate): it is
  // due while below mUp, and then also its phase.
  int64_t mPhase = 0;
};

} // namespace orvane::srt
