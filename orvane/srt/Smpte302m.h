// Builds the PES payload of one SMPTE 302M packet (24-bit AES3 pairs) and keeps the 192-frame
// AES3 block counter that sets the frame-start bit. Owned by the muxer chain; SRT sender thread
// only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvane::srt
{

class Smpte302m
{
public:
  static constexpr int kHeaderBytes = 4;
  static constexpr int kPairBytes = 7;
  static constexpr int kBlockFrames = 192;

  static constexpr int payloadBytes(int channels, int frames)
  {
    return kHeaderBytes + frames * (channels / 2) * kPairBytes;
  }

  // Float to a 24-bit sample: clamped to full scale, halves rounded away from zero; NaN is silence.
  static int32_t toSample(float x)
  {
    constexpr double kFullScale = 8388608.0;
    constexpr double kLargest = 8388607.0 / 8388608.0;
    const double v = x;
    const double low = v > -1.0 ? v : -1.0;
    const double clamped = low < kLargest ? low : kLargest;
    // Exact in double: a float times 2^23 plus a half needs far fewer than 53 bits.
    const double scaled = clamped * kFullScale;
    const int32_t sample = static_cast<int32_t>(scaled + std::copysign(0.5, scaled));
    return sample & -static_cast<int32_t>(v == v);
  }

  // [sender-thread] Writes the payload for `frames` planar frames (channel c of frame i at
  // src[c * stride + i]) into `out`, which holds payloadBytes(channels, frames), and returns its
  // size. An odd last channel is left out.
  int pack(const float* src, int stride, int channels, int frames, uint8_t* out);

  int frameCounter() const { return mFrameCounter; }

private:
  int mFrameCounter = 0;
};

} // namespace orvane::srt
