#include "orvane/srt/Smpte302m.h"

#include <bit>
#include <cstring>

namespace orvane::srt
{

namespace
{

constexpr int kBitsPerSample24 = 2;

constexpr int kWordBits = 24;
constexpr uint64_t kWordMask = (uint64_t(1) << kWordBits) - 1;
constexpr int kFrameStartBit = 27;
constexpr int kSecondWordShift = 28;

// Reverses the bit order inside each byte of v.
inline uint64_t reverseBitsInBytes(uint64_t v)
{
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  return v;
}

// One AES3 pair as its 7 bytes: the two words laid end to end least significant bit first,
// with F after a's 24 bits (a's V, U and C stay 0) and b's V, U, C and F zero at the end.
inline void putPair(uint8_t* p, int32_t a, int32_t b, bool frameStart)
{
  const uint64_t bits =
      (static_cast<uint64_t>(static_cast<uint32_t>(a)) & kWordMask) |
      (static_cast<uint64_t>(frameStart) << kFrameStartBit) |
      ((static_cast<uint64_t>(static_cast<uint32_t>(b)) & kWordMask) << kSecondWordShift);
  const uint64_t bytes = reverseBitsInBytes(bits);
  if constexpr (std::endian::native == std::endian::little)
  {
    std::memcpy(p, &bytes, Smpte302m::kPairBytes);
  }
  else
  {
    for (int k = 0; k < Smpte302m::kPairBytes; ++k)
      p[k] = static_cast<uint8_t>(bytes >> (8 * k));
  }
}

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;

// Smpte302m::toSample on four samples at once, in single precision: the scaled value is exact
// and its fraction is taken exactly, so the rounding is the same.
inline Ints toSamples(const float* x)
{
  constexpr float kFullScale = 8388608.0f;
  constexpr float kLargest = 8388607.0f / 8388608.0f;
  constexpr Floats kMinus1 = {-1.0f, -1.0f, -1.0f, -1.0f};
  constexpr Floats kTop = {kLargest, kLargest, kLargest, kLargest};
  Floats v;
  std::memcpy(&v, x, sizeof v);
  const Ints ordered = v == v;
  Floats clamped = v > kMinus1 ? v : kMinus1;
  clamped = clamped < kTop ? clamped : kTop;
  const Floats scaled = clamped * kFullScale;
  Ints whole = __builtin_convertvector(scaled, Ints);
  const Floats fraction = scaled - __builtin_convertvector(whole, Floats);
  whole -= fraction >= 0.5f; // a true comparison is -1
  whole += fraction <= -0.5f;
  return whole & ordered;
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
  for (int i = 0; i < frames;)
  {
    const int lanes = frames - i >= kLanes ? kLanes : 1;
    for (int c = 0; c + 1 < channels; c += 2)
    {
      int32_t a[kLanes];
      int32_t b[kLanes];
      if (lanes == kLanes)
      {
        const Ints av = toSamples(src + c * stride + i);
        const Ints bv = toSamples(src + (c + 1) * stride + i);
        std::memcpy(a, &av, sizeof a);
        std::memcpy(b, &bv, sizeof b);
      }
      else
      {
        a[0] = toSample(src[c * stride + i]);
        b[0] = toSample(src[(c + 1) * stride + i]);
      }
      int counter = mFrameCounter;
      for (int k = 0; k < lanes; ++k)
      {
        putPair(p + (static_cast<std::size_t>(k) * (channels / 2) + c / 2) * kPairBytes, a[k], b[k],
                counter == 0);
        counter = counter == kBlockFrames - 1 ? 0 : counter + 1;
      }
    }
    p += static_cast<std::size_t>(lanes) * (channels / 2) * kPairBytes;
    for (int k = 0; k < lanes; ++k)
      mFrameCounter = mFrameCounter == kBlockFrames - 1 ? 0 : mFrameCounter + 1;
    i += lanes;
  }
  return size;
}

} // namespace orvane::srt
