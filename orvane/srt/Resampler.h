// Rational polyphase resampler from the host's rate to the stream's rate, frame by frame: a
// Kaiser-windowed sinc prototype split into L phases, or a straight pass-through at equal rates.
// Owned by the muxer chain; only the SRT sender thread touches it.
#pragma once

#include <cstddef>
#include <cstdint>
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

  // [sender-thread] Sets the ratio, clears the history and counters and designs the filter.
  // Returns false, and emits nothing from then on, when a rate lies outside kMinRate..kMaxRate or
  // the reduced ratio needs more than kMaxCoefficients; the channel count is clamped to 1..2.
  bool configure(int inRate, int outRate, int channels);

  // [sender-thread] Takes one frame of `channels()` floats and calls `emit(const float*)` with
  // each output frame that became due. Allocates nothing.
  template <typename Emit>
  void pushFrame(const float* x, Emit&& emit)
  {
    if (mBypass)
    {
      emit(x);
      return;
    }
    if (!mValid)
      return;
    const std::size_t slot = mInCount & (mHistoryLength - 1);
    for (int c = 0; c < mChannels; ++c)
    {
      float* row = mHistory.data() + c * 2 * mHistoryLength;
      row[slot] = x[c];
      row[slot + mHistoryLength] = x[c];
    }
    const uint64_t end = (mInCount + 1) * static_cast<uint64_t>(mUp);
    if (mOutPhase < end)
    {
      const std::size_t start = slot + mHistoryLength + 1 - mTaps;
      float y[kMaxChannels];
      while (mOutPhase < end)
      {
        const float* phase = mCoef.data() + (mOutPhase % mUp) * mTaps;
        for (int c = 0; c < mChannels; ++c)
          y[c] = dot(phase, mHistory.data() + c * 2 * mHistoryLength + start);
        emit(static_cast<const float*>(y));
        mOutPhase += mDown;
      }
    }
    ++mInCount;
  }

  int channels() const { return mChannels; }
  int up() const { return mUp; }
  int down() const { return mDown; }
  int taps() const { return mTaps; }
  bool bypass() const { return mBypass; }
  bool valid() const { return mValid; }

private:
  static constexpr int kLanes = 8;

  float dot(const float* coef, const float* samples) const
  {
    float acc[kLanes] = {};
    for (int k = 0; k < mTaps; k += kLanes)
      for (int j = 0; j < kLanes; ++j)
        acc[j] += coef[k + j] * samples[k + j];
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
  }

  int mChannels = kMaxChannels;
  int mUp = 1;
  int mDown = 1;
  int mTaps = kBaseTaps;
  bool mBypass = true;
  bool mValid = true;
  // Phase-major, each phase's taps stored oldest sample first so that a phase meets a contiguous
  // run of the history.
  std::vector<float> mCoef;
  // Per channel 2 x mHistoryLength floats: every sample is written at its slot and one ring length
  // later, so the newest mTaps samples always lie contiguous.
  std::vector<float> mHistory;
  std::size_t mHistoryLength = kBaseTaps;
  uint64_t mInCount = 0;
  uint64_t mOutPhase = 0; // in steps of 1 / (up x input rate)
};

} // namespace orvane::srt
