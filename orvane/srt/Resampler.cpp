#include "orvane/srt/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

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

void filterPortable(const float* coef, const float* left, const float* right, int taps, float* y)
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
  y[0] = total(l0 + l1);
  y[1] = total(r0 + r1);
}

void filterPairPortable(const float* coefA, const float* coefB, const float* leftA,
                        const float* rightA, const float* leftB, const float* rightB, int taps,
                        float* yA, float* yB)
{
  filterPortable(coefA, leftA, rightA, taps, yA);
  filterPortable(coefB, leftB, rightB, taps, yB);
}

#ifdef ORVANE_RESAMPLER_AVX2
constexpr int kAvxFloats = 8;

__attribute__((target("avx2,fma"))) inline float total(__m256 v)
{
  const __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  const __m128 t = _mm_add_ps(s, _mm_movehl_ps(s, s));
  return _mm_cvtss_f32(_mm_add_ss(t, _mm_shuffle_ps(t, t, 1)));
}

// Four independent dot products (two outputs, two channels) keep the multiply-adds busy.
__attribute__((target("avx2,fma"))) void filterPairAvx2(const float* coefA, const float* coefB,
                                                        const float* leftA, const float* rightA,
                                                        const float* leftB, const float* rightB,
                                                        int taps, float* yA, float* yB)
{
  __m256 la0 = _mm256_setzero_ps();
  __m256 la1 = _mm256_setzero_ps();
  __m256 ra0 = _mm256_setzero_ps();
  __m256 ra1 = _mm256_setzero_ps();
  __m256 lb0 = _mm256_setzero_ps();
  __m256 lb1 = _mm256_setzero_ps();
  __m256 rb0 = _mm256_setzero_ps();
  __m256 rb1 = _mm256_setzero_ps();
  for (int k = 0; k < taps; k += 2 * kAvxFloats)
  {
    const __m256 ca0 = _mm256_loadu_ps(coefA + k);
    const __m256 ca1 = _mm256_loadu_ps(coefA + k + kAvxFloats);
    const __m256 cb0 = _mm256_loadu_ps(coefB + k);
    const __m256 cb1 = _mm256_loadu_ps(coefB + k + kAvxFloats);
    la0 = _mm256_fmadd_ps(ca0, _mm256_loadu_ps(leftA + k), la0);
    la1 = _mm256_fmadd_ps(ca1, _mm256_loadu_ps(leftA + k + kAvxFloats), la1);
    ra0 = _mm256_fmadd_ps(ca0, _mm256_loadu_ps(rightA + k), ra0);
    ra1 = _mm256_fmadd_ps(ca1, _mm256_loadu_ps(rightA + k + kAvxFloats), ra1);
    lb0 = _mm256_fmadd_ps(cb0, _mm256_loadu_ps(leftB + k), lb0);
    lb1 = _mm256_fmadd_ps(cb1, _mm256_loadu_ps(leftB + k + kAvxFloats), lb1);
    rb0 = _mm256_fmadd_ps(cb0, _mm256_loadu_ps(rightB + k), rb0);
    rb1 = _mm256_fmadd_ps(cb1, _mm256_loadu_ps(rightB + k + kAvxFloats), rb1);
  }
  yA[0] = total(_mm256_add_ps(la0, la1));
  yA[1] = total(_mm256_add_ps(ra0, ra1));
  yB[0] = total(_mm256_add_ps(lb0, lb1));
  yB[1] = total(_mm256_add_ps(rb0, rb1));
}
#endif

} // namespace

bool Resampler::configure(int inRate, int outRate, int channels, bool portable)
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
  mHistory.assign(mChannels * mRowLength, 0.0f);
  if (mBypass)
    return true;

  mPairKernel = &filterPairPortable;
#ifdef ORVANE_RESAMPLER_AVX2
  if (!portable && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
  {
    mPairKernel = &filterPairAvx2;
  }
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
  mCoef.resize(length);
  for (int p = 0; p < mUp; ++p)
    for (int k = 0; k < mTaps; ++k)
      mCoef[static_cast<std::size_t>(p) * mTaps + (mTaps - 1 - k)] =
          static_cast<float>(h[static_cast<std::size_t>(k) * mUp + p] * scale);
  return true;
}

} // namespace orvane::srt
