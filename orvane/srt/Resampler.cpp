#include "orvane/srt/Resampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>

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

} // namespace

bool Resampler::configure(int inRate, int outRate, int channels)
{
  mChannels = std::clamp(channels, 1, kMaxChannels);
  mInCount = 0;
  mOutPhase = 0;
  const bool inRange =
      inRate >= kMinRate && inRate <= kMaxRate && outRate >= kMinRate && outRate <= kMaxRate;
  const int g = inRange ? std::gcd(inRate, outRate) : 1;
  mUp = inRange ? outRate / g : 1;
  mDown = inRange ? inRate / g : 1;
  mBypass = inRange && mUp == mDown;
  mTaps = kBaseTaps * std::max(1, (mDown + mUp - 1) / mUp);
  mHistoryLength = std::bit_ceil(static_cast<std::size_t>(mTaps));
  const std::size_t length = static_cast<std::size_t>(mTaps) * mUp;
  mValid = inRange && length <= kMaxCoefficients;
  if (!mValid)
  {
    mBypass = false;
    mHistory.clear();
    mCoef.clear();
    return false;
  }
  mHistory.assign(mChannels * 2 * mHistoryLength, 0.0f);
  if (mBypass)
    return true;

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
