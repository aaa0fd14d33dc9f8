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
    float* left = mHistory.data();
    float* right = left + (mChannels - 1) * 2 * mHistoryLength;
    left[slot] = left[slot + mHistoryLength] = x[0];
    right[slot] = right[slot + mHistoryLength] = x[mChannels - 1];
    if (mPhase < mUp)
    {
      const std::size_t start = slot + mHistoryLength + 1 - mTaps;
      float y[kMaxChannels] = {};
      do
      {
        mKernel(mCoef.data() + static_cast<std::size_t>(mPhase) * mTaps, left + start,
                right + start, mTaps, y);
        emit(static_cast<const float*>(y));
        mPhase += mDown;
      } while (mPhase < mUp);
    }
    mPhase -= mUp;
    ++mInCount;
  }

  int channels() const { return mChannels; }
  int up() const { return mUp; }
  int down() const { return mDown; }
  int taps() const { return mTaps; }
  bool bypass() const { return mBypass; }
  bool valid() const { return mValid; }

private:
  // One output frame of two channels: `taps` coefficients against two contiguous runs of the
  // history, oldest sample first. Picked for the machine at configure.
  using Kernel = void (*)(const float* coef, const float* left, const float* right, int taps,
                          float* y);

  int mChannels = kMaxChannels;
  int mUp = 1;
  int mDown = 1;
  int mTaps = kBaseTaps;
  bool mBypass = true;
  bool mValid = true;
  Kernel mKernel = nullptr;
  // Phase-major, each phase's taps oldest sample first.
  std::vector<float> mCoef;
  // Per channel 2 x mHistoryLength floats: every sample is written at its slot and one ring length
  // later, so the newest mTaps samples always lie contiguous. A mono resampler runs its one row
  // as both channels.
  std::vector<float> mHistory;
  std::size_t mHistoryLength = kBaseTaps;
  uint64_t mInCount = 0;
  // The next output's position after the newest input, in steps of 1 / (up x input rate): it is
  // due while below mUp, and then also its phase.
  int64_t mPhase = 0;
};

} // namespace orvane::srt
