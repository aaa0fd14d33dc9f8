#include "orvane/srt/Smpte302m.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVANE_SMPTE302M_AVX2 1
#endif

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

constexpr int kLanes = 4;

// Vectors of N floats and of N 32-bit integers.
template <int N>
struct Lanes
{
  typedef float Floats __attribute__((vector_size(N * sizeof(float))));
  typedef int32_t Ints __attribute__((vector_size(N * sizeof(int32_t))));
};
template <int N>
using FloatLanes = typename Lanes<N>::Floats;
template <int N>
using IntLanes = typename Lanes<N>::Ints;

// Smpte302m::toSample on N samples at once, in single precision: the scaled value is exact and
// its fraction is taken exactly, so the rounding is the same. Inlined into each machine's packer,
// it takes that machine's widest vectors.
template <int N>
__attribute__((always_inline)) inline void toSamples(const float* x, IntLanes<N>& samples)
{
  using V = FloatLanes<N>;
  using I = IntLanes<N>;
  constexpr float kFullScale = 8388608.0f;
  constexpr float kLargest = 8388607.0f / 8388608.0f;
  V v;
  std::memcpy(&v, x, sizeof v);
  const I ordered = v == v;
  const V minus1 = V{} - 1.0f;
  const V top = V{} + kLargest;
  V clamped = v > minus1 ? v : minus1;
  clamped = clamped < top ? clamped : top;
  const V scaled = clamped * kFullScale;
  I whole = __builtin_convertvector(scaled, I);
  const V fraction = scaled - __builtin_convertvector(whole, V);
  whole -= fraction >= 0.5f; // a true comparison is -1
  whole += fraction <= -0.5f;
  samples = whole & ordered;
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
inline void putPairs(uint8_t* p, std::size_t step, IntLanes<kLanes> a, IntLanes<kLanes> b,
                     int frameStartLane)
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

#ifdef ORVANE_SMPTE302M_AVX2
constexpr int kWideLanes = 8;

// Each byte's two nibbles looked up reversed and swapped.
__attribute__((target("avx2"))) inline __m256i reverseBitsInBytesAvx2(__m256i v)
{
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  const __m256i reversedHigh = _mm256_setr_epi8(
      0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF, 0x0, 0x8, 0x4,
      0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5, 0xD, 0x3, 0xB, 0x7, 0xF);
  const __m256i reversedLow = _mm256_slli_epi16(reversedHigh, 4);
  const __m256i low = _mm256_shuffle_epi8(reversedLow, _mm256_and_si256(v, lowNibble));
  const __m256i high =
      _mm256_shuffle_epi8(reversedHigh, _mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble));
  return _mm256_or_si256(low, high);
}

// putPairs for eight pairs; `frameStartLane` is kWideLanes or more for none.
__attribute__((target("avx2"))) inline void putPairsAvx2(uint8_t* p, std::size_t step, __m256i a,
                                                         __m256i b, int frameStartLane)
{
  constexpr int kFrameStartFlag = 0x10;
  const __m256i first = reverseBitsInBytesAvx2(a);
  const __m256i rb = reverseBitsInBytesAvx2(b);
  const __m256i rb4 = reverseBitsInBytesAvx2(_mm256_srli_epi32(b, 4));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i flag =
      _mm256_and_si256(_mm256_cmpeq_epi32(lanes, _mm256_set1_epi32(frameStartLane)),
                       _mm256_set1_epi32(kFrameStartFlag));
  const __m256i second = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(rb, 4), _mm256_set1_epi32(0x0F)), flag),
      _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(rb4, _mm256_set1_epi32(0xFFFF)), 8),
                      _mm256_slli_epi32(_mm256_and_si256(rb4, _mm256_set1_epi32(0xF00000)), 8)));
  alignas(32) uint32_t firsts[kWideLanes];
  alignas(32) uint32_t seconds[kWideLanes];
  _mm256_store_si256(reinterpret_cast<__m256i*>(firsts), first);
  _mm256_store_si256(reinterpret_cast<__m256i*>(seconds), second);
  for (int k = 0; k < kWideLanes; ++k, p += step)
  {
    std::memcpy(p, &firsts[k], sizeof firsts[k]);
    std::memcpy(p + 3, &seconds[k], sizeof seconds[k]);
  }
}

// Packs eight frames at a time while eight are left and returns how many frames it packed.
__attribute__((target("avx2"))) int packWide(const float* src, int stride, int channels, int frames,
                                             uint8_t* p, int& frameCounter)
{
  const std::size_t frameBytes = static_cast<std::size_t>(channels / 2) * Smpte302m::kPairBytes;
  int i = 0;
  for (; frames - i >= kWideLanes; i += kWideLanes)
  {
    const int startLane = frameCounter == 0 ? 0 : Smpte302m::kBlockFrames - frameCounter;
    for (int c = 0; c + 1 < channels; c += 2)
    {
      IntLanes<kWideLanes> a;
      IntLanes<kWideLanes> b;
      toSamples<kWideLanes>(src + c * stride + i, a);
      toSamples<kWideLanes>(src + (c + 1) * stride + i, b);
      putPairsAvx2(p + static_cast<std::size_t>(c / 2) * Smpte302m::kPairBytes, frameBytes,
                   reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b), startLane);
    }
    p += kWideLanes * frameBytes;
    frameCounter = (frameCounter + kWideLanes) % Smpte302m::kBlockFrames;
  }
  return i;
}

constexpr int kAvx512Lanes = 16;

// This compiler's 512-bit intrinsics leave their unused pass-through operand undefined on
// purpose and then warn about it once inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Eight pairs as putPair lays them out, 56 bytes: each pair's 56-bit word built in a 64-bit
// lane, its bytes bit-reversed by one affine transform and the eight lanes' first seven bytes
// packed together. `frameStart` marks the lanes that carry F.
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni,avx2"))) inline void
putEightPairsAvx512(uint8_t* p, __m256i a, __m256i b, __mmask8 frameStart)
{
  constexpr uint64_t kReverseBits = 0x8040201008040201ull;
  const __m512i wordMask = _mm512_set1_epi64(static_cast<long long>(kWordMask));
  const __m512i first = _mm512_and_si512(_mm512_cvtepu32_epi64(a), wordMask);
  const __m512i second =
      _mm512_slli_epi64(_mm512_and_si512(_mm512_cvtepu32_epi64(b), wordMask), kSecondWordShift);
  const __m512i flag = _mm512_maskz_mov_epi64(frameStart, _mm512_set1_epi64(1ll << kFrameStartBit));
  const __m512i words = _mm512_or_si512(_mm512_or_si512(first, second), flag);
  const __m512i reversed = _mm512_gf2p8affine_epi64_epi8(
      words, _mm512_set1_epi64(static_cast<long long>(kReverseBits)), 0);
  alignas(64) static constexpr uint8_t kSevenOfEight[64] = {
      0,  1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 24,
      25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 48, 49,
      50, 51, 52, 53, 54, 56, 57, 58, 59, 60, 61, 62, 63, 63, 63, 63, 63, 63, 63, 63};
  const __m512i packed = _mm512_permutexvar_epi8(
      _mm512_load_si512(reinterpret_cast<const void*>(kSevenOfEight)), reversed);
  constexpr __mmask64 kPairBytes8 = (__mmask64{1} << (8 * Smpte302m::kPairBytes)) - 1;
  _mm512_mask_storeu_epi8(p, kPairBytes8, packed);
}

// Packs one channel pair sixteen frames at a time while sixteen are left; returns the frames.
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni,avx2"))) int
packStereoAvx512(const float* left, const float* right, int frames, uint8_t* p, int& frameCounter)
{
  using Half = IntLanes<kWideLanes>;
  using Whole = IntLanes<kAvx512Lanes>;
  int i = 0;
  for (; frames - i >= kAvx512Lanes; i += kAvx512Lanes)
  {
    const int startLane = frameCounter == 0 ? 0 : Smpte302m::kBlockFrames - frameCounter;
    const uint32_t starts = startLane < kAvx512Lanes ? 1u << startLane : 0u;
    Whole a;
    Whole b;
    toSamples<kAvx512Lanes>(left + i, a);
    toSamples<kAvx512Lanes>(right + i, b);
    const Half aLow = __builtin_shufflevector(a, a, 0, 1, 2, 3, 4, 5, 6, 7);
    const Half aHigh = __builtin_shufflevector(a, a, 8, 9, 10, 11, 12, 13, 14, 15);
    const Half bLow = __builtin_shufflevector(b, b, 0, 1, 2, 3, 4, 5, 6, 7);
    const Half bHigh = __builtin_shufflevector(b, b, 8, 9, 10, 11, 12, 13, 14, 15);
    putEightPairsAvx512(p, reinterpret_cast<__m256i>(aLow), reinterpret_cast<__m256i>(bLow),
                        static_cast<__mmask8>(starts));
    putEightPairsAvx512(p + kWideLanes * Smpte302m::kPairBytes, reinterpret_cast<__m256i>(aHigh),
                        reinterpret_cast<__m256i>(bHigh),
                        static_cast<__mmask8>(starts >> kWideLanes));
    p += kAvx512Lanes * Smpte302m::kPairBytes;
    frameCounter = (frameCounter + kAvx512Lanes) % Smpte302m::kBlockFrames;
  }
  return i;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool hasAvx512()
{
  static const bool has = []
  {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni") &&
           __builtin_cpu_supports("avx2");
  }();
  return has;
}

bool hasAvx2()
{
  static const bool has = []
  {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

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
  int i = 0;
#ifdef ORVANE_SMPTE302M_AVX2
  if (channels == 2 && hasAvx512())
  {
    i = packStereoAvx512(src, src + stride, frames, p, mFrameCounter);
    p += static_cast<std::size_t>(i) * frameBytes;
  }
  if (hasAvx2())
  {
    const int wide = packWide(src + i, stride, channels, frames - i, p, mFrameCounter);
    p += static_cast<std::size_t>(wide) * frameBytes;
    i += wide;
  }
#endif
  while (i < frames)
  {
    const int lanes = wordStores && frames - i >= kLanes ? kLanes : 1;
    // The lane whose frame starts an AES3 block, or kLanes when none does.
    const int startLane = mFrameCounter == 0 ? 0 : kBlockFrames - mFrameCounter;
    for (int c = 0; c + 1 < channels; c += 2)
    {
      uint8_t* pair = p + static_cast<std::size_t>(c / 2) * kPairBytes;
      if (lanes == kLanes)
      {
        IntLanes<kLanes> a;
        IntLanes<kLanes> b;
        toSamples<kLanes>(src + c * stride + i, a);
        toSamples<kLanes>(src + (c + 1) * stride + i, b);
        putPairs(pair, frameBytes, a, b, startLane < kLanes ? startLane : kLanes);
      }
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
