// Rational polyphase resampler from the host's rate to the stream's rate: a Kaiser-windowed sinc
// prototype split into L phases, or a straight pass-through at equal rates. Non-finite input
// samples are taken as silence. Owned by the muxer chain; only the SRT sender thread touches it.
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
  static constexpr int kChunkFrames = 1920; // input frames filtered per pass

  // The filter kernel: `best` is the fastest the machine has; the others are for comparing them.
  // The AVX2 and AVX-512 kernels give the same output bit for bit; the portable one adds the
  // products in another order and may differ in the last bits.
  enum class Kernel
  {
    best,
    portable,
    avx2,
    avx512
  };
  // [any-thread] Whether this machine can run `kernel`.
  static bool available(Kernel kernel);

  // [sender-thread] Sets the ratio, clears the history and counters and designs the filter.
  // Returns false, and emits nothing from then on, when a rate lies outside kMinRate..kMaxRate or
  // the reduced ratio needs more than kMaxCoefficients; the channel count is clamped to 1..2.
  // A `kernel` the machine lacks is taken as `best`.
  bool configure(int inRate, int outRate, int channels, Kernel kernel = Kernel::best);

  // [sender-thread] Takes `frames` planar frames (channel c of frame i at block[c * stride + i])
  // and calls `emit(const float* left, const float* right, int count)` with the output frames
  // that became due, in order, as planar runs; `right` is `left` for one channel. Allocates
  // nothing.
  template <typename Emit>
  void pushRuns(const float* block, std::size_t stride, int frames, Emit&& emit)
  {
    if (!mValid)
      return;
    const float* right = block + (mChannels - 1) * stride;
    for (int done = 0; done < frames;)
    {
      const int n = frames - done < mChunkInput ? frames - done : mChunkInput;
      const int outputs = filterChunk(block + done, right + done, n);
      const float* outLeft = aligned(mOutput);
      emit(static_cast<const float*>(outLeft),
           static_cast<const float*>(mChannels > 1 ? outLeft + kChunkOutputs : outLeft), outputs);
      done += n;
    }
  }

  // [sender-thread] As pushRuns, calling `emit(const float*)` with each output frame, `channels()`
  // floats.
  template <typename Emit>
  void pushBlock(const float* block, std::size_t stride, int frames, Emit&& emit)
  {
    pushRuns(block, stride, frames,
             [&](const float* left, const float* right, int count)
             {
               for (int j = 0; j < count; ++j)
               {
                 const float y[kMaxChannels] = {left[j], right[j]};
                 emit(static_cast<const float*>(y));
               }
             });
  }

  // [sender-thread] One interleaved frame of `channels()` floats; blocks cost far less per frame.
  template <typename Emit>
  void pushFrame(const float* x, Emit&& emit)
  {
    const float planar[kMaxChannels] = {x[0], x[mChannels - 1]};
    pushBlock(planar, 1, 1, emit);
  }

  int channels() const { return mChannels; }
  int up() const { return mUp; }
  int down() const { return mDown; }
  int taps() const { return mTaps; }
  bool bypass() const { return mBypass; }
  bool valid() const { return mValid; }

private:
  // Output frames one chunk may produce; a high ratio takes fewer inputs per chunk.
  static constexpr int kChunkOutputs = 2 * kChunkFrames;

  // Copies n inputs per channel (finite, else 0) after the taps - 1 older ones of each history
  // row and writes every output due over them to the rows `outLeft` and `outRight`; returns how
  // many. Picked at configure.
  using ChunkKernel = int (*)(const float* inLeft, const float* inRight, float* left, float* right,
                              int n, const float* coef, int taps, int up, int down, int64_t& phase,
                              float* outLeft, float* outRight);

  // Buffers are allocated kAlignFloats longer and used from their first cache-line boundary, so
  // that whole-line loads of the coefficients never straddle two lines.
  static constexpr std::size_t kAlignFloats = 16;
  static float* aligned(std::vector<float>& v)
  {
    constexpr std::uintptr_t kLine = kAlignFloats * sizeof(float);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(v.data());
    return v.data() + ((kLine - at % kLine) % kLine) / sizeof(float);
  }

  // Filters n inputs per channel into mOutput (passes them on, finite, when bypassing) and moves
  // the history on; returns the outputs.
  int filterChunk(const float* inLeft, const float* inRight, int n);

  int mChannels = kMaxChannels;
  int mUp = 1;
  int mDown = 1;
  int mTaps = kBaseTaps;
  bool mBypass = true;
  bool mValid = true;
  ChunkKernel mChunkKernel = nullptr;
  int mChunkInput = kChunkFrames; // inputs per chunk, so that its outputs fit mOutput
  // Phase-major, each phase's taps oldest sample first.
  std::vector<float> mCoef;
  // Per channel a row of mRowLength floats: the mTaps - 1 inputs before the current chunk, then
  // the chunk. A mono resampler runs its one row as both channels.
  std::vector<float> mHistory;
  std::size_t mRowLength = 0;
  std::vector<float> mOutput =
      std::vector<float>(kMaxChannels * kChunkOutputs + kAlignFloats); // a row per channel
  // The next output's position, in steps of 1 / (up x input rate) counted from the next chunk's
  // first input: it is due at input mPhase / mUp, with phase mPhase mod mUp.
  int64_t mPhase = 0;
};

} // namespace orvane::srt
