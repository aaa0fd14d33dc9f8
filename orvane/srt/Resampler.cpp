#include "orvane/srt/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVANE_RESAMPLER_AVX2 1
#endif

namespace orvane::srt
{

namespace
{

constexpr double kCutoff = 0.45;
constexpr double kKaiserBeta = 8.6;
constexpr int kBesselMaxTerm = 126;
constexpr double kBesselTolerance = 1e-12;

double besselI0(double x)
{
  double sum = 1.0;
  double term = 1.0;
  for (int j = 2; j <= kBesselMaxTerm; j += 2)
  {
    const double ratio = x / j;
    term *= ratio * ratio;
    sum += term;
    if (term < sum * kBesselTolerance)
      break;
  }
  return sum;
}

using Vec = float __attribute__((vector_size(16)));
constexpr int kVecFloats = 4;
constexpr int kUnroll = 2; // taps are a multiple of kUnroll x kVecFloats
constexpr int kQuad = 4;   // outputs filtered together

inline Vec load(const float* p)
{
  Vec v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline float total(Vec v)
{
  return (v[0] + v[2]) + (v[1] + v[3]);
}

void filterPortable(const float* coef, const float* left, const float* right, int taps,
                    float& yLeft, float& yRight)
{
  Vec l0 = {};
  Vec l1 = {};
  Vec r0 = {};
  Vec r1 = {};
  for (int k = 0; k < taps; k += kUnroll * kVecFloats)
  {
    const Vec c0 = load(coef + k);
    const Vec c1 = load(coef + k + kVecFloats);
    l0 += c0 * load(left + k);
    l1 += c1 * load(left + k + kVecFloats);
    r0 += c0 * load(right + k);
    r1 += c1 * load(right + k + kVecFloats);
  }
  yLeft = total(l0 + l1);
  yRight = total(r0 + r1);
}

// Four outputs: output j takes the phase whose coefficients start at coef[j] and the history
// from input offset at[j]; results go to outLeft[0..3] and outRight[0..3].
__attribute__((always_inline)) inline void quadPortable(const float* const* coef, const int* at,
                                                        const float* left, const float* right,
                                                        int taps, float* outLeft, float* outRight)
{
  for (int j = 0; j < kQuad; ++j)
    filterPortable(coef[j], left + at[j], right + at[j], taps, outLeft[j], outRight[j]);
}

// The outputs due over a chunk whose input is already in the history, kGroup at a time: `group`
// is the kGroup-output kernel, inlined into each machine's chunk kernel. A last group of fewer
// than kGroup is filled up with repeats of its last output, which are thrown away. `phase` is the
// next output's position in steps of 1 / (up x input rate), counted from the chunk's first input;
// each output moves it on by `down`, so the input advances by down / up, plus one when the
// remainder carries.
template <int kGroup = kQuad, typename GroupKernel>
__attribute__((always_inline)) inline int
filterOutputs(GroupKernel group, const float* left, const float* right, int n, const float* coef,
              int taps, int up, int down, int64_t& phase, float* outLeft, float* outRight)
{
  const int whole = down / up;
  const int rest = down % up;
  int input = static_cast<int>(phase / up);
  int at = static_cast<int>(phase % up);
  const float* coefs[kGroup];
  int inputs[kGroup];
  int count = 0;
  while (input < n)
  {
    int held = 0;
    for (; held < kGroup && input < n; ++held)
    {
      coefs[held] = coef + static_cast<std::size_t>(at) * taps;
      inputs[held] = input;
      at += rest;
      const int carry = at >= up ? 1 : 0;
      at -= carry * up;
      input += whole + carry;
    }
    if (held == kGroup)
    {
      group(coefs, inputs, left, right, taps, outLeft + count, outRight + count);
      count += kGroup;
      continue;
    }
    for (int j = held; j < kGroup; ++j)
    {
      coefs[j] = coefs[held - 1];
      inputs[j] = inputs[held - 1];
    }
    float restLeft[kGroup];
    float restRight[kGroup];
    group(coefs, inputs, left, right, taps, restLeft, restRight);
    std::memcpy(outLeft + count, restLeft, sizeof(float) * held);
    std::memcpy(outRight + count, restRight, sizeof(float) * held);
    count += held;
  }
  phase = static_cast<int64_t>(input - n) * up + at;
  return count;
}

void copyFinitePortable(const float* from, int n, float* to)
{
  for (int i = 0; i < n; ++i)
    to[i] = std::isfinite(from[i]) ? from[i] : 0.0f;
}

int chunkPortable(const float* inLeft, const float* inRight, float* left, float* right, int n,
                  const float* coef, int taps, int up, int down, int64_t& phase, float* outLeft,
                  float* outRight)
{
  copyFinitePortable(inLeft, n, left + taps - 1);
  copyFinitePortable(inRight, n, right + taps - 1);
  return filterOutputs(&quadPortable, left, right, n, coef, taps, up, down, phase, outLeft,
                       outRight);
}

#ifdef ORVANE_RESAMPLER_AVX2
constexpr int kAvxFloats = 8;

// Shuffle selectors: the low or the high 128-bit halves of two vectors; within each 128-bit lane,
// elements 0 and 1 or 2 and 3 of both operands, or the even or the odd elements of both.
constexpr int kLowHalves = 0x20;
constexpr int kHighHalves = 0x31;
constexpr int kLowPairs = 0x44;
constexpr int kHighPairs = 0xEE;
constexpr int kEvenElements = 0x88;
constexpr int kOddElements = 0xDD;

// Non-finite samples, whose exponent bits are all set, become 0.
__attribute__((target("avx2,fma"))) void copyFinite(const float* from, int n, float* to)
{
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
  int i = 0;
  for (; i + kAvxFloats <= n; i += kAvxFloats)
  {
    const __m256 v = _mm256_loadu_ps(from + i);
    const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(v, magnitude), infinity, _CMP_LT_OQ);
    _mm256_storeu_ps(to + i, _mm256_and_ps(v, finite));
  }
  copyFinitePortable(from + i, n - i, to + i);
}

// The sums of eight outputs' partial sums v[0..7], eight lanes each, every one added up as
// ((v0 + v4) + (v2 + v6)) + ((v1 + v5) + (v3 + v7)), all eight together; the result holds the
// sums in the order 0, 2, 4, 6, 1, 3, 5, 7.
__attribute__((target("avx2,fma"), always_inline)) inline __m256 total8(const __m256* v)
{
  __m256 s[kQuad];
  for (int i = 0; i < kQuad; ++i)
    s[i] = _mm256_add_ps(_mm256_permute2f128_ps(v[2 * i], v[2 * i + 1], kLowHalves),
                         _mm256_permute2f128_ps(v[2 * i], v[2 * i + 1], kHighHalves));
  __m256 t[2];
  for (int i = 0; i < 2; ++i)
    t[i] = _mm256_add_ps(_mm256_shuffle_ps(s[2 * i], s[2 * i + 1], kLowPairs),
                         _mm256_shuffle_ps(s[2 * i], s[2 * i + 1], kHighPairs));
  return _mm256_add_ps(_mm256_shuffle_ps(t[0], t[1], kEvenElements),
                       _mm256_shuffle_ps(t[0], t[1], kOddElements));
}

// Where each output's partial sums go among total8's inputs so that its result is the four left
// outputs, then the four right ones.
constexpr int kLeftSlot[kQuad] = {0, 2, 4, 6};
constexpr int kRightSlot[kQuad] = {1, 3, 5, 7};

__attribute__((target("avx2,fma"), always_inline)) inline void
storeQuad(const __m256* partial, float* outLeft, float* outRight)
{
  const __m256 sums = total8(partial);
  _mm_storeu_ps(outLeft, _mm256_castps256_ps128(sums));
  _mm_storeu_ps(outRight, _mm256_extractf128_ps(sums, 1));
}

// Per output and channel two eight-lane sums, over the taps k with k mod 16 below 8 and the
// others, each in ascending k with fused multiply-adds; then the two added lane by lane.
__attribute__((target("avx2,fma"), always_inline)) inline void
quadAvx2(const float* const* coef, const int* at, const float* left, const float* right, int taps,
         float* outLeft, float* outRight)
{
  __m256 partial[2 * kQuad];
  for (int half = 0; half < kQuad; half += 2)
  {
    __m256 l0[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
    __m256 l1[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
    __m256 r0[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
    __m256 r1[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
    for (int k = 0; k < taps; k += 2 * kAvxFloats)
      for (int j = 0; j < 2; ++j)
      {
        const float* c = coef[half + j] + k;
        const float* l = left + at[half + j] + k;
        const float* r = right + at[half + j] + k;
        const __m256 c0 = _mm256_loadu_ps(c);
        const __m256 c1 = _mm256_loadu_ps(c + kAvxFloats);
        l0[j] = _mm256_fmadd_ps(c0, _mm256_loadu_ps(l), l0[j]);
        l1[j] = _mm256_fmadd_ps(c1, _mm256_loadu_ps(l + kAvxFloats), l1[j]);
        r0[j] = _mm256_fmadd_ps(c0, _mm256_loadu_ps(r), r0[j]);
        r1[j] = _mm256_fmadd_ps(c1, _mm256_loadu_ps(r + kAvxFloats), r1[j]);
      }
    for (int j = 0; j < 2; ++j)
    {
      partial[kLeftSlot[half + j]] = _mm256_add_ps(l0[j], l1[j]);
      partial[kRightSlot[half + j]] = _mm256_add_ps(r0[j], r1[j]);
    }
  }
  storeQuad(partial, outLeft, outRight);
}

__attribute__((target("avx2,fma"))) int chunkAvx2(const float* inLeft, const float* inRight,
                                                  float* left, float* right, int n,
                                                  const float* coef, int taps, int up, int down,
                                                  int64_t& phase, float* outLeft, float* outRight)
{
  copyFinite(inLeft, n, left + taps - 1);
  copyFinite(inRight, n, right + taps - 1);
  return filterOutputs(&quadAvx2, left, right, n, coef, taps, up, down, phase, outLeft, outRight);
}

constexpr int kAvx512Floats = 16;
constexpr int kOctet = 8; // outputs per AVX-512 kernel call

// Lane i of runSums<kRun>(x, y): runs of kRun lanes are taken in pairs, x's into lanes 0-7 and
// y's into lanes 8-15, and the second run of each pair is added to the first lane by lane.
constexpr int runLane(int run, int i, int second)
{
  constexpr int kHalf = kAvx512Floats / 2;
  return (i < kHalf ? 0 : kAvx512Floats) + 2 * ((i % kHalf) / run) * run + (i % kHalf) % run +
         second * run;
}

using Wide = float __attribute__((vector_size(64)));

template <int kRun, int kSecond, std::size_t... kLanes>
__attribute__((target("avx512f,avx512vl,avx2,fma"), always_inline)) inline Wide
pickRuns(Wide x, Wide y, std::index_sequence<kLanes...>)
{
  return __builtin_shufflevector(x, y, runLane(kRun, kLanes, kSecond)...);
}

template <int kRun>
__attribute__((target("avx512f,avx512vl,avx2,fma"), always_inline)) inline __m512 runSums(__m512 a,
                                                                                          __m512 b)
{
  constexpr auto kAll = std::make_index_sequence<kAvx512Floats>();
  const Wide x = reinterpret_cast<Wide>(a);
  const Wide y = reinterpret_cast<Wide>(b);
  return _mm512_add_ps(pickRuns<kRun, 0>(x, y, kAll), pickRuns<kRun, 1>(x, y, kAll));
}

// The sums of sixteen sixteen-lane partial sums a[0..15], each added up as quadAvx2's are: lane l
// plus lane l + 8, then those four apart, two apart and one apart. Result r lands in lane
// 4 (r mod 4) + r / 4.
__attribute__((target("avx512f,avx512vl,avx2,fma"), always_inline)) inline __m512
total16(const __m512* a)
{
  constexpr int kHalf = kAvx512Floats / 2;
  constexpr int kQuarter = kAvx512Floats / 4;
  __m512 v[kOctet];
  for (int i = 0; i < kOctet; ++i)
    v[i] = runSums<kHalf>(a[2 * i], a[2 * i + 1]);
  __m512 s[kQuad];
  for (int i = 0; i < kQuad; ++i)
    s[i] = runSums<kQuarter>(v[2 * i], v[2 * i + 1]);
  __m512 t[2];
  for (int i = 0; i < 2; ++i)
    t[i] = _mm512_add_ps(_mm512_shuffle_ps(s[2 * i], s[2 * i + 1], kLowPairs),
                         _mm512_shuffle_ps(s[2 * i], s[2 * i + 1], kHighPairs));
  return _mm512_add_ps(_mm512_shuffle_ps(t[0], t[1], kEvenElements),
                       _mm512_shuffle_ps(t[0], t[1], kOddElements));
}

// Where output j's partial sums go among total16's inputs so that its result holds the eight left
// outputs, then the eight right ones.
constexpr int leftSlot8(int j)
{
  return (j % kQuad) * kQuad + j / kQuad;
}
constexpr int rightSlot8(int j)
{
  return leftSlot8(j) + 2;
}

// Four of octetAvx512's outputs, kFirst to kFirst + 3, over all taps: few enough pointers to stay
// in registers. The right channel's row lies `rightOffset` floats after the left one.
template <int kFirst>
__attribute__((target("avx512f,avx512vl,avx2,fma"), always_inline)) inline void
fourOutputsAvx512(const float* const* coef, const int* at, const float* left,
                  std::ptrdiff_t rightOffset, int taps, __m512* partial)
{
  const float* c[kQuad];
  const float* h[kQuad];
  __m512 l[kQuad];
  __m512 r[kQuad];
#pragma GCC unroll 4
  for (int j = 0; j < kQuad; ++j)
  {
    c[j] = coef[kFirst + j];
    h[j] = left + at[kFirst + j];
    l[j] = partial[leftSlot8(kFirst + j)];
    r[j] = partial[rightSlot8(kFirst + j)];
  }
  for (int k = 0; k < taps; k += kAvx512Floats)
  {
#pragma GCC unroll 4
    for (int j = 0; j < kQuad; ++j)
    {
      const __m512 ck = _mm512_load_ps(c[j] + k);
      l[j] = _mm512_fmadd_ps(ck, _mm512_loadu_ps(h[j] + k), l[j]);
      r[j] = _mm512_fmadd_ps(ck, _mm512_loadu_ps(h[j] + rightOffset + k), r[j]);
    }
  }
#pragma GCC unroll 4
  for (int j = 0; j < kQuad; ++j)
  {
    partial[leftSlot8(kFirst + j)] = l[j];
    partial[rightSlot8(kFirst + j)] = r[j];
  }
}

// quadAvx2's sums for eight outputs with sixteen lanes: the low eight lanes of each sum are its
// first eight-lane sum, the high eight its second, so every lane does the same multiply-adds in
// the same order.
__attribute__((target("avx512f,avx512vl,avx2,fma"), always_inline)) inline void
octetAvx512(const float* const* coef, const int* at, const float* left, const float* right,
            int taps, float* outLeft, float* outRight)
{
  __m512 partial[2 * kOctet];
  for (__m512& p : partial)
    p = _mm512_setzero_ps();
  fourOutputsAvx512<0>(coef, at, left, right - left, taps, partial);
  fourOutputsAvx512<4>(coef, at, left, right - left, taps, partial);
  const __m512 sums = total16(partial);
  const Wide w = reinterpret_cast<Wide>(sums);
  _mm256_storeu_ps(outLeft, __builtin_shufflevector(w, w, 0, 1, 2, 3, 4, 5, 6, 7));
  _mm256_storeu_ps(outRight, __builtin_shufflevector(w, w, 8, 9, 10, 11, 12, 13, 14, 15));
}

__attribute__((target("avx512f,avx512vl,avx2,fma"))) int
chunkAvx512(const float* inLeft, const float* inRight, float* left, float* right, int n,
            const float* coef, int taps, int up, int down, int64_t& phase, float* outLeft,
            float* outRight)
{
  copyFinite(inLeft, n, left + taps - 1);
  copyFinite(inRight, n, right + taps - 1);
  return filterOutputs<kOctet>(&octetAvx512, left, right, n, coef, taps, up, down, phase, outLeft,
                               outRight);
}
#endif

} // namespace

bool Resampler::available(Kernel kernel)
{
#ifdef ORVANE_RESAMPLER_AVX2
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  switch (kernel)
  {
  case Kernel::avx2:
    return avx2;
  case Kernel::avx512:
    return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  default:
    return true;
  }
#else
  return kernel == Kernel::best || kernel == Kernel::portable;
#endif
}

bool Resampler::configure(int inRate, int outRate, int channels, Kernel kernel)
{
  mChannels = std::clamp(channels, 1, kMaxChannels);
  mPhase = 0;
  const bool inRange =
      inRate >= kMinRate && inRate <= kMaxRate && outRate >= kMinRate && outRate <= kMaxRate;
  const int g = inRange ? std::gcd(inRate, outRate) : 1;
  mUp = inRange ? outRate / g : 1;
  mDown = inRange ? inRate / g : 1;
  mBypass = inRange && mUp == mDown;
  mTaps = kBaseTaps * std::max(1, (mDown + mUp - 1) / mUp);
  const std::size_t length = static_cast<std::size_t>(mTaps) * mUp;
  mValid = inRange && length <= kMaxCoefficients;
  if (!mValid)
  {
    mBypass = false;
    mHistory.clear();
    mCoef.clear();
    return false;
  }
  mRowLength = static_cast<std::size_t>(mTaps) - 1 + kChunkFrames;
  mRowLength += (kAlignFloats - mRowLength % kAlignFloats) % kAlignFloats;
  mHistory.assign(mChannels * mRowLength + kAlignFloats, 0.0f);
  mChunkInput = kChunkFrames;
  if (mBypass)
    return true;

  mChunkInput = static_cast<int>(
      std::clamp<int64_t>(static_cast<int64_t>(kChunkOutputs - 2) * mDown / mUp, 1, kChunkFrames));
  if (!available(kernel))
    kernel = Kernel::best;
  mChunkKernel = &chunkPortable;
#ifdef ORVANE_RESAMPLER_AVX2
  if (kernel == Kernel::best)
    kernel = available(Kernel::avx512) ? Kernel::avx512
             : available(Kernel::avx2) ? Kernel::avx2
                                       : Kernel::portable;
  if (kernel == Kernel::avx2)
    mChunkKernel = &chunkAvx2;
  else if (kernel == Kernel::avx512)
    mChunkKernel = &chunkAvx512;
#endif

  std::vector<double> h(length);
  const double fc = kCutoff * std::min(inRate, outRate) / (static_cast<double>(mUp) * inRate);
  const double centre = (static_cast<double>(length) - 1.0) / 2.0;
  const double i0Beta = besselI0(kKaiserBeta);
  double sum = 0.0;
  for (std::size_t i = 0; i < length; ++i)
  {
    const double d = static_cast<double>(i) - centre;
    const double sinc =
        d == 0.0 ? 2.0 * fc : std::sin(2.0 * std::numbers::pi * fc * d) / (std::numbers::pi * d);
    const double r = d / (centre + 1.0);
    const double window = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
    h[i] = sinc * window;
    sum += h[i];
  }
  const double scale = mUp / sum;
  mCoef.assign(length + kAlignFloats, 0.0f);
  float* coef = aligned(mCoef);
  for (int p = 0; p < mUp; ++p)
    for (int k = 0; k < mTaps; ++k)
      coef[static_cast<std::size_t>(p) * mTaps + (mTaps - 1 - k)] =
          static_cast<float>(h[static_cast<std::size_t>(k) * mUp + p] * scale);
  return true;
}

int Resampler::filterChunk(const float* inLeft, const float* inRight, int n)
{
  float* outLeft = aligned(mOutput);
  float* outRight = outLeft + kChunkOutputs;
  if (mBypass)
  {
#ifdef ORVANE_RESAMPLER_AVX2
    static const bool kAvx2 = available(Kernel::avx2);
    const auto copy = kAvx2 ? &copyFinite : &copyFinitePortable;
#else
    const auto copy = &copyFinitePortable;
#endif
    copy(inLeft, n, outLeft);
    if (mChannels > 1)
      copy(inRight, n, outRight);
    return n;
  }
  float* left = aligned(mHistory);
  float* right = left + (mChannels - 1) * mRowLength;
  const int outputs = mChunkKernel(inLeft, inRight, left, right, n, aligned(mCoef), mTaps, mUp,
                                   mDown, mPhase, outLeft, outRight);
  std::memmove(left, left + n, sizeof(float) * (mTaps - 1));
  std::memmove(right, right + n, sizeof(float) * (mTaps - 1));
  return outputs;
}

} // namespace orvane::srt
