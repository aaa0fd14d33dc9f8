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
  for (int k = 0; k < Smpte302m::kPairBytes; ++k)
    p[k] = static_cast<uint8_t>(bytes >> (8 * k));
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

using Words = uint32_t __attribute__((vector_size(16)));

inline Words reverseBitsInBytes(Words v)
{
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  return v;
}

// Four pairs of one channel pair, as putPair lays them out: per pair a 4-byte word at the
// pair's start (bytes 0-2 of a, byte 3 overwritten next) and a 4-byte word from byte 3 on
// (F and b's low nibble, then b's remaining bits). `frameStartLane` is the lane that carries F,
// or kLanes for none; `step` is the distance between consecutive pairs of this channel pair.
inline void putPairs(uint8_t* p, std::size_t step, Ints a, Ints b, int frameStartLane)
{
  constexpr uint32_t kFrameStartFlag = 0x10;
  const Words first = reverseBitsInBytes(reinterpret_cast<Words>(a));
  const Words rb = reverseBitsInBytes(reinterpret_cast<Words>(b));
  const Words rb4 = reverseBitsInBytes(reinterpret_cast<Words>(b) >> 4);
  const Words second = ((rb >> 4) & 0x0Fu) | ((rb4 & 0xFFFFu) << 8) | (((rb4 >> 16) & 0xF0u) << 24);
  uint32_t firsts[kLanes];
  uint32_t seconds[kLanes];
  std::memcpy(firsts, &first, sizeof firsts);
  std::memcpy(seconds, &second, sizeof seconds);
  if (frameStartLane < kLanes)
    seconds[frameStartLane] |= kFrameStartFlag;
  for (int k = 0; k < kLanes; ++k, p += step)
  {
    std::memcpy(p, &firsts[k], sizeof firsts[k]);
    std::memcpy(p + 3, &seconds[k], sizeof seconds[k]);
  }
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
  const std::size_t frameBytes = static_cast<std::size_t>(channels / 2) * kPairBytes;
  const bool wordStores = std::endian::native == std::endian::little;
  for (int i = 0; i < frames;)
  {
    const int lanes = wordStores && frames - i >= kLanes ? kLanes : 1;
    // The lane whose frame starts an AES3 block, or kLanes when none does.
    const int startLane = mFrameCounter == 0 ? 0 : kBlockFrames - mFrameCounter;
    for (int c = 0; c + 1 < channels; c += 2)
    {
      uint8_t* pair = p + static_cast<std::size_t>(c / 2) * kPairBytes;
      if (lanes == kLanes)
        putPairs(pair, frameBytes, toSamples(src + c * stride + i),
                 toSamples(src + (c + 1) * stride + i), startLane < kLanes ? startLane : kLanes);
      else
        putPair(pair, toSample(src[c * stride + i]), toSample(src[(c + 1) * stride + i]),
                mFrameCounter == 0);
    }
    p += static_cast<std::size_t>(lanes) * frameBytes;
    mFrameCounter = (mFrameCounter + lanes) % kBlockFrames;
    i += lanes;
  }
  return size;
}

} // namespace orvane::srt
