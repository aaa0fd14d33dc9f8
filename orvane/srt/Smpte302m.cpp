#include "orvane/srt/Smpte302m.h"

#include <array>

namespace orvane::srt
{

namespace
{

constexpr int kBitsPerSample24 = 2;

constexpr std::array<uint8_t, 256> makeReversed()
{
  std::array<uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v)
  {
    unsigned r = 0;
    for (int bit = 0; bit < 8; ++bit)
      r |= ((v >> bit) & 1u) << (7 - bit);
    table[v] = static_cast<uint8_t>(r);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kReversed = makeReversed();

// The low 8 bits of v in reverse order.
inline uint8_t rev8(uint32_t v)
{
  return kReversed[v & 0xFFu];
}

} // namespace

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
