#include "orvane/srt/Smpte302m.h"

#include <cmath>

namespace orvane::srt
{

namespace
{

constexpr double kFullScale = 8388608.0;
constexpr double kLargest = 8388607.0 / 8388608.0;
constexpr int32_t kMinSample = -8388608;
constexpr int kBitsPerSample24 = 2;

uint8_t rev8(uint32_t v)
{
  v &= 0xFFu;
  v = ((v & 0xF0u) >> 4) | ((v & 0x0Fu) << 4);
  v = ((v & 0xCCu) >> 2) | ((v & 0x33u) << 2);
  v = ((v & 0xAAu) >> 1) | ((v & 0x55u) << 1);
  return static_cast<uint8_t>(v);
}

} // namespace

int32_t Smpte302m::toSample(float x)
{
  const double v = x;
  if (std::isnan(v))
    return 0;
  if (v < -1.0)
    return kMinSample;
  return static_cast<int32_t>(std::round(std::min(v, kLargest) * kFullScale));
}

int Smpte302m::pack(const float* src, int stride, int channels, int frames, uint8_t* out)
{
  const int size = payloadBytes(channels, frames);
  const uint32_t packetSize = static_cast<uint32_t>(frames * (channels / 2) * kPairBytes);
  const uint32_t channelCode = static_cast<uint32_t>((channels - 2) / 2) & 0x3u;
  const uint32_t header = (packetSize & 0xFFFFu) << 16 | channelCode << 14 | kBitsPerSample24 << 4;
  out[0] = static_cast<uint8_t>(header >> 24);
  out[1] = static_cast<uint8_t>(header >> 16);
  out[2] = static_cast<uint8_t>(header >> 8);
  out[3] = static_cast<uint8_t>(header);
  uint8_t* p = out + kHeaderBytes;
  for (int i = 0; i < frames; ++i)
  {
    const uint32_t frameStart = mFrameCounter == 0 ? 0x10u : 0x00u;
    for (int c = 0; c + 1 < channels; c += 2)
    {
      const uint32_t a = static_cast<uint32_t>(toSample(src[c * stride + i]));
      const uint32_t b = static_cast<uint32_t>(toSample(src[(c + 1) * stride + i]));
      p[0] = rev8(a);
      p[1] = rev8(a >> 8);
      p[2] = rev8(a >> 16);
      p[3] = static_cast<uint8_t>(frameStart | (rev8(b) >> 4));
      p[4] = rev8(b >> 4);
      p[5] = rev8(b >> 12);
      p[6] = static_cast<uint8_t>(rev8(b >> 20) & 0xF0u);
      p += kPairBytes;
    }
    mFrameCounter = mFrameCounter == kBlockFrames - 1 ? 0 : mFrameCounter + 1;
  }
  return size;
}

} // namespace orvane::srt
