// The stream resampler (44.1 to 48 kHz stereo) side by side with libsamplerate's SINC_FASTEST and
// soxr's HQ recipe, in 441-frame blocks as the sender feeds it: CPU time per second of audio and
// the signal to error ratio of a 1 kHz tone (least-squares fit of the ideal tone), with ratios.
#include "orvane/srt/Resampler.h"

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iterator>
#include <numbers>
#include <vector>

namespace
{

constexpr int kInRate = 44100;
constexpr int kOutRate = 48000;
constexpr int kChannels = 2;
constexpr int kBlock = 441;
constexpr int kSeconds = 20;
constexpr double kTone = 1000.0;
constexpr double kAmplitude = 0.5;
constexpr int kRounds = 5;
constexpr int kSettleFrames = 4800;

double cpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Fits a sin + b cos + c to each channel after the start-up and returns signal over residual in dB.
double toneSnr(const std::vector<float>& out)
{
  const std::size_t frames = out.size() / kChannels;
  double signal = 0.0;
  double error = 0.0;
  for (int c = 0; c < kChannels; ++c)
  {
    double m[3][3] = {};
    double v[3] = {};
    for (std::size_t j = kSettleFrames; j + kSettleFrames < frames; ++j)
    {
      const double w = 2 * std::numbers::pi * kTone * static_cast<double>(j) / kOutRate;
      const double basis[3] = {std::sin(w), std::cos(w), 1.0};
      for (int r = 0; r < 3; ++r)
      {
        v[r] += basis[r] * out[kChannels * j + c];
        for (int k = 0; k < 3; ++k)
          m[r][k] += basis[r] * basis[k];
      }
    }
    // Solve the 3 x 3 normal equations by Cramer's rule.
    const auto det = [](double a[3][3])
    {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double coef[3];
    for (int k = 0; k < 3; ++k)
    {
      double t[3][3];
      for (int r = 0; r < 3; ++r)
        for (int q = 0; q < 3; ++q)
          t[r][q] = q == k ? v[r] : m[r][q];
      coef[k] = det(t) / d;
    }
    for (std::size_t j = kSettleFrames; j + kSettleFrames < frames; ++j)
    {
      const double w = 2 * std::numbers::pi * kTone * static_cast<double>(j) / kOutRate;
      const double fit = coef[0] * std::sin(w) + coef[1] * std::cos(w) + coef[2];
      signal += fit * fit;
      error += std::pow(out[kChannels * j + c] - fit, 2);
    }
  }
  return 10.0 * std::log10(signal / error);
}

struct Result
{
  const char* name;
  double seconds = 1e9;
  double snr = 0.0;
};

// Each run writes interleaved output frames into `out`, which has room for all of them, and
// returns how many floats it wrote.
using Run = std::function<std::size_t(const std::vector<float>&, float*)>;

std::size_t runOurs(const std::vector<float>& in, float* out, orvane::srt::Resampler::Kernel kernel)
{
  orvane::srt::Resampler r;
  r.configure(kInRate, kOutRate, kChannels, kernel);
  float* to = out;
  float block[kChannels * kBlock];
  for (std::size_t at = 0; at < in.size(); at += kBlock * kChannels)
  {
    const int frames = static_cast<int>(std::min<std::size_t>(kBlock, (in.size() - at) / 2));
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < kChannels; ++c)
        block[c * kBlock + i] = in[at + kChannels * i + c];
    r.pushBlock(block, kBlock, frames,
                [&](const float* y)
                {
                  to[0] = y[0];
                  to[1] = y[1];
                  to += kChannels;
                });
  }
  return static_cast<std::size_t>(to - out);
}

std::size_t ours(const std::vector<float>& in, float* out)
{
  return runOurs(in, out, orvane::srt::Resampler::Kernel::best);
}

std::size_t oursAvx2(const std::vector<float>& in, float* out)
{
  return runOurs(in, out, orvane::srt::Resampler::Kernel::avx2);
}

std::size_t oursPortable(const std::vector<float>& in, float* out)
{
  return runOurs(in, out, orvane::srt::Resampler::Kernel::portable);
}

std::size_t libsamplerate(const std::vector<float>& in, float* out)
{
  int error = 0;
  SRC_STATE* state = src_new(SRC_SINC_FASTEST, kChannels, &error);
  std::size_t made = 0;
  for (std::size_t at = 0; at < in.size(); at += kBlock * kChannels)
  {
    SRC_DATA data{};
    data.data_in = in.data() + at;
    data.input_frames = static_cast<long>(std::min<std::size_t>(kBlock, (in.size() - at) / 2));
    data.data_out = out + made;
    data.output_frames = 2 * kBlock;
    data.src_ratio = static_cast<double>(kOutRate) / kInRate;
    src_process(state, &data);
    made += static_cast<std::size_t>(data.output_frames_gen) * kChannels;
  }
  src_delete(state);
  return made;
}

std::size_t soxrHq(const std::vector<float>& in, float* out)
{
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t s = soxr_create(kInRate, kOutRate, kChannels, &error, &io, &quality, &runtime);
  std::size_t made = 0;
  for (std::size_t at = 0; at < in.size(); at += kBlock * kChannels)
  {
    std::size_t used = 0;
    std::size_t frames = 0;
    soxr_process(s, in.data() + at, std::min<std::size_t>(kBlock, (in.size() - at) / 2), &used,
                 out + made, 2 * kBlock, &frames);
    made += frames * kChannels;
  }
  soxr_delete(s);
  return made;
}

} // namespace

int main()
{
  std::vector<float> in(static_cast<std::size_t>(kInRate) * kSeconds * kChannels);
  for (std::size_t i = 0; i < in.size() / kChannels; ++i)
  {
    const float v = static_cast<float>(
        kAmplitude * std::sin(2 * std::numbers::pi * kTone * static_cast<double>(i) / kInRate));
    in[kChannels * i] = v;
    in[kChannels * i + 1] = -v;
  }
  Result results[] = {{"orvane Resampler"},
                      {"libsamplerate SINC_FASTEST"},
                      {"soxr HQ"},
                      {"orvane Resampler, portable"},
                      {"orvane Resampler, AVX2"}};
  const Run runs[] = {ours, libsamplerate, soxrHq, oursPortable, oursAvx2};
  std::vector<float> out(in.size() * 2);
  for (int round = 0; round < kRounds; ++round)
    for (std::size_t k = 0; k < std::size(runs); ++k)
    {
      const double start = cpuSeconds();
      const std::size_t made = runs[k](in, out.data());
      results[k].seconds = std::min(results[k].seconds, cpuSeconds() - start);
      results[k].snr = toneSnr(std::vector<float>(out.begin(), out.begin() + made));
    }
  std::printf("44.1 -> 48 kHz stereo, %d s of a 1 kHz tone in %d-frame blocks, best of %d\n",
              kSeconds, kBlock, kRounds);
  for (const auto& r : results)
    std::printf("  %-28s %8.3f ms CPU per s of audio  %6.1f dB SNR\n", r.name,
                1000.0 * r.seconds / kSeconds, r.snr);
  for (int k : {0, 3})
    std::printf("  speed ratio (peer time / %s): libsamplerate %.2fx, soxr %.2fx\n",
                results[k].name, results[1].seconds / results[k].seconds,
                results[2].seconds / results[k].seconds);
  return 0;
}
