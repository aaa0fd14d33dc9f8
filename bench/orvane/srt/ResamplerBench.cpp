// The stream resampler (44.1 to 48 kHz stereo) side by side with libsamplerate and soxr at matched
// quality, in 10 ms blocks as the sender feeds it. First each one's stopband rejection is measured,
// the worse of two figures: at 48 to 44.1 kHz, how far below a tone above 22.05 kHz is what it
// leaves (all of it aliases), and at 44.1 to 48 kHz, how far below a tone of 1 to 16 kHz is all
// else in the output (its images), found by a least-squares fit of the ideal tone. Then the
// lowest converter of libsamplerate and the lowest soxr setting that reach our rejection (where
// none does, the highest, marked as short of ours) are timed against ours: CPU time per second of
// audio, with ratios.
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
#include <string>
#include <vector>

namespace
{

struct Rates
{
  int in;
  int out;
};
constexpr Rates kUp{44100, 48000}; // the direction timed
constexpr Rates kDown{48000, 44100};
constexpr int kBlocksPerSecond = 100;
constexpr int kMaxBlock = 480;
constexpr int kChannels = 2;
constexpr int kSeconds = 20;
constexpr double kTone = 1000.0;
constexpr double kAmplitude = 0.5;
constexpr int kRounds = 5;
constexpr int kSettleFrames = 4800;
// Tones whose images (at 44.1 kHz minus and plus the tone) lie in every filter's stopband.
constexpr double kImagedTones[] = {1000.0, 4000.0, 8000.0, 12000.0, 16000.0};
// Tones between the output's and the input's Nyquist frequency, going down: nothing of them
// belongs in the output.
constexpr double kAliasedTones[] = {22200.0, 22400.0, 22600.0, 22800.0, 23000.0, 23400.0, 23800.0};
constexpr int kProbeSeconds = 1;
// A tone near the top of the passband, whose level shows how much of the band each one keeps.
constexpr double kPassbandEdge = 18000.0;
// soxr's precisions tried up to its 16-bit recipe's own, in bits: it takes no fewer than 15.
constexpr int kLowestSoxrPrecision = 15;
constexpr int kSoxrPrecisionStep = 1;

double cpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct ToneFit
{
  double snr;  // the fitted tone over the residual, dB
  double gain; // the fitted tone over the input tone, dB
};

// Fits a sin + b cos + c at `tone` Hz to each channel after the start-up.
ToneFit fitTone(const std::vector<float>& out, double tone, int rate)
{
  const std::size_t frames = out.size() / kChannels;
  double signal = 0.0;
  double error = 0.0;
  std::size_t count = 0;
  for (int c = 0; c < kChannels; ++c)
  {
    double m[3][3] = {};
    double v[3] = {};
    for (std::size_t j = kSettleFrames; j + kSettleFrames < frames; ++j)
    {
      const double w = 2 * std::numbers::pi * tone * static_cast<double>(j) / rate;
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
      const double w = 2 * std::numbers::pi * tone * static_cast<double>(j) / rate;
      const double fit = coef[0] * std::sin(w) + coef[1] * std::cos(w) + coef[2];
      signal += fit * fit;
      ++count;
      error += std::pow(out[kChannels * j + c] - fit, 2);
    }
  }
  const double inputPower = kAmplitude * kAmplitude / 2;
  return {10.0 * std::log10(signal / error),
          10.0 * std::log10(signal / static_cast<double>(count) / inputPower)};
}

// Each run writes interleaved output frames into `out`, which has room for all of them, and
// returns how many floats it wrote.
using Run = std::function<std::size_t(const std::vector<float>&, float*)>;

// A resampler set up for one direction.
using Make = std::function<Run(Rates)>;

int blockOf(Rates rates)
{
  return rates.in / kBlocksPerSecond;
}

Run ours(orvane::srt::Resampler::Kernel kernel, Rates rates)
{
  return [kernel, rates](const std::vector<float>& in, float* out)
  {
    orvane::srt::Resampler r;
    r.configure(rates.in, rates.out, kChannels, kernel);
    float* to = out;
    const auto block = static_cast<std::size_t>(blockOf(rates));
    float planar[kChannels * kMaxBlock];
    for (std::size_t at = 0; at < in.size(); at += block * kChannels)
    {
      const int frames = static_cast<int>(std::min(block, (in.size() - at) / 2));
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < kChannels; ++c)
          planar[c * block + i] = in[at + kChannels * i + c];
      r.pushBlock(planar, block, frames,
                  [&](const float* y)
                  {
                    to[0] = y[0];
                    to[1] = y[1];
                    to += kChannels;
                  });
    }
    return static_cast<std::size_t>(to - out);
  };
}

Make libsamplerate(int converter)
{
  return [converter](Rates rates) -> Run
  {
    return [converter, rates](const std::vector<float>& in, float* out)
    {
      int error = 0;
      SRC_STATE* state = src_new(converter, kChannels, &error);
      std::size_t made = 0;
      const auto block = static_cast<std::size_t>(blockOf(rates));
      for (std::size_t at = 0; at < in.size(); at += block * kChannels)
      {
        SRC_DATA data{};
        data.data_in = in.data() + at;
        data.input_frames = static_cast<long>(std::min(block, (in.size() - at) / 2));
        data.data_out = out + made;
        data.output_frames = static_cast<long>(2 * block);
        data.src_ratio = static_cast<double>(rates.out) / rates.in;
        src_process(state, &data);
        made += static_cast<std::size_t>(data.output_frames_gen) * kChannels;
      }
      src_delete(state);
      return made;
    };
  };
}

Make soxr(soxr_quality_spec_t quality)
{
  return [quality](Rates rates) -> Run
  {
    return [quality, rates](const std::vector<float>& in, float* out)
    {
      const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
      const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
      soxr_error_t error = nullptr;
      soxr_t s = soxr_create(rates.in, rates.out, kChannels, &error, &io, &quality, &runtime);
      if (s == nullptr)
        return std::size_t{0};
      std::size_t made = 0;
      const auto block = static_cast<std::size_t>(blockOf(rates));
      for (std::size_t at = 0; at < in.size(); at += block * kChannels)
      {
        std::size_t used = 0;
        std::size_t frames = 0;
        soxr_process(s, in.data() + at, std::min(block, (in.size() - at) / 2), &used, out + made,
                     2 * block, &frames);
        made += frames * kChannels;
      }
      soxr_delete(s);
      return made;
    };
  };
}

// `seconds` of a stereo tone at `frequency`, the right channel the left's negative.
std::vector<float> toneInput(double frequency, int rate, int seconds)
{
  std::vector<float> in(static_cast<std::size_t>(rate) * seconds * kChannels);
  for (std::size_t i = 0; i < in.size() / kChannels; ++i)
  {
    const float v = static_cast<float>(
        kAmplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    in[kChannels * i] = v;
    in[kChannels * i + 1] = -v;
  }
  return in;
}

// Runs `run` on kProbeSeconds of a tone; its output, or nothing when it made too little to measure
// past the start-up.
std::vector<float> probe(const Run& run, double tone, Rates rates)
{
  const std::vector<float> in = toneInput(tone, rates.in, kProbeSeconds);
  std::vector<float> out(in.size() * 2);
  const std::size_t made = run(in, out.data());
  if (made < static_cast<std::size_t>(4 * kSettleFrames * kChannels))
    return {};
  out.resize(made);
  return out;
}

// The stopband rejection, in dB: the worse of what is left of a tone that only aliases and of what
// comes beside a tone that is imaged.
double rejection(const Make& make)
{
  double worst = 1e9;
  const Run down = make(kDown);
  for (const double tone : kAliasedTones)
  {
    const std::vector<float> out = probe(down, tone, kDown);
    if (out.empty())
      return 0.0;
    double power = 0.0;
    for (std::size_t j = kSettleFrames * kChannels; j + kSettleFrames * kChannels < out.size(); ++j)
      power += static_cast<double>(out[j]) * out[j];
    if (power == 0.0)
      continue; // nothing at all is left
    const std::size_t count = out.size() - 2 * kSettleFrames * kChannels;
    const double tonePower = kAmplitude * kAmplitude / 2;
    worst = std::min(worst, 10.0 * std::log10(tonePower * static_cast<double>(count) / power));
  }
  const Run up = make(kUp);
  for (const double tone : kImagedTones)
  {
    const std::vector<float> out = probe(up, tone, kUp);
    if (out.empty())
      return 0.0;
    worst = std::min(worst, fitTone(out, tone, kUp.out).snr);
  }
  return worst;
}

struct Candidate
{
  std::string name;
  Make make;
};

struct Result
{
  std::string name;
  Make make;
  double rejection = 0.0;
  double seconds = 1e9;
  double snr = 0.0;
  double passbandGain = 0.0;
  bool reaches = true; // false: no setting reached our rejection, and this is the highest
};

// The first of `candidates`, lowest quality first, whose rejection reaches `target`; the last
// (the highest) one, marked as falling short, when none does.
Result lowestReaching(const std::vector<Candidate>& candidates, double target)
{
  Result found;
  for (const Candidate& c : candidates)
  {
    found = {c.name, c.make, rejection(c.make)};
    std::printf("    %-38s %6.1f dB%s\n", c.name.c_str(), found.rejection,
                found.rejection >= target ? "  <- the lowest that reaches ours" : "");
    if (found.rejection >= target)
      return found;
  }
  found.reaches = false;
  std::printf("    none of these reaches ours: the highest, %s, is timed\n", found.name.c_str());
  return found;
}

std::vector<Candidate> libsamplerateCandidates()
{
  return {{"libsamplerate ZERO_ORDER_HOLD", libsamplerate(SRC_ZERO_ORDER_HOLD)},
          {"libsamplerate LINEAR", libsamplerate(SRC_LINEAR)},
          {"libsamplerate SINC_FASTEST", libsamplerate(SRC_SINC_FASTEST)},
          {"libsamplerate SINC_MEDIUM_QUALITY", libsamplerate(SRC_SINC_MEDIUM_QUALITY)},
          {"libsamplerate SINC_BEST_QUALITY", libsamplerate(SRC_SINC_BEST_QUALITY)}};
}

// `recipe` at rising precision up to its own 16 bits, then soxr's higher recipes: the low recipe
// rolls off early (a wider transition band), the 16-bit one keeps about the bandwidth ours keeps.
// With `quick`, soxr's quick (cubic) recipe comes first.
std::vector<Candidate> soxrCandidates(unsigned long recipe, const std::string& name, bool quick)
{
  std::vector<Candidate> list;
  if (quick)
    list.push_back({"soxr QQ", soxr(soxr_quality_spec(SOXR_QQ, 0))});
  constexpr int kRecipeBits = 16;
  for (int bits = kLowestSoxrPrecision; bits <= kRecipeBits; bits += kSoxrPrecisionStep)
  {
    soxr_quality_spec_t spec = soxr_quality_spec(recipe, 0);
    spec.precision = bits;
    list.push_back({"soxr " + name + ", precision " + std::to_string(bits), soxr(spec)});
  }
  list.push_back({"soxr HQ (20-bit)", soxr(soxr_quality_spec(SOXR_HQ, 0))});
  list.push_back({"soxr VHQ (28-bit)", soxr(soxr_quality_spec(SOXR_VHQ, 0))});
  return list;
}

} // namespace

int main()
{
  using Kernel = orvane::srt::Resampler::Kernel;
  const auto oursWith = [](Kernel kernel) -> Make
  {
    return [kernel](Rates rates)
    {
      return ours(kernel, rates);
    };
  };
  std::printf("44.1 -> 48 kHz stereo in %d-frame blocks\n", blockOf(kUp));
  std::printf("  stopband rejection, the worse of: tones of 22.2 to 23.8 kHz at 48 -> 44.1 kHz to "
              "what is left of them; tones of 1 to 16 kHz at 44.1 -> 48 kHz to all else (soxr "
              "takes no fewer than 15 bits)\n");
  const Make oursBest = oursWith(Kernel::best);
  const double target = rejection(oursBest);
  std::printf("    %-38s %6.1f dB\n", "orvane Resampler", target);
  std::vector<Result> results = {{"orvane Resampler", oursBest, target}};
  results.push_back(lowestReaching(libsamplerateCandidates(), target));
  results.push_back(lowestReaching(soxrCandidates(SOXR_LQ, "LQ", true), target));
  results.push_back(lowestReaching(soxrCandidates(SOXR_16_BITQ, "16-bit", false), target));
  const std::size_t kPortable = results.size();
  results.push_back({"orvane Resampler, portable", oursWith(Kernel::portable)});
  if (orvane::srt::Resampler::available(Kernel::avx2))
    results.push_back({"orvane Resampler, AVX2", oursWith(Kernel::avx2)});

  const std::vector<float> in = toneInput(kTone, kUp.in, kSeconds);
  std::vector<float> out(in.size() * 2);
  for (int round = 0; round < kRounds; ++round)
    for (Result& r : results)
    {
      const Run run = r.make(kUp);
      const double start = cpuSeconds();
      const std::size_t made = run(in, out.data());
      r.seconds = std::min(r.seconds, cpuSeconds() - start);
      r.snr = fitTone(std::vector<float>(out.begin(), out.begin() + made), kTone, kUp.out).snr;
    }
  for (Result& r : results)
  {
    const std::vector<float> edge = probe(r.make(kUp), kPassbandEdge, kUp);
    r.passbandGain = edge.empty() ? -1e9 : fitTone(edge, kPassbandEdge, kUp.out).gain;
  }
  const bool allReach =
      std::all_of(results.begin(), results.end(), [](const Result& r) { return r.reaches; });
  std::printf("  at matched rejection%s: %d s of a 1 kHz tone, best of %d; the gain at %.0f kHz "
              "shows each one's bandwidth\n",
              allReach ? "" : " (but where marked: none reaches ours, the highest is timed)",
              kSeconds, kRounds, kPassbandEdge / 1000);
  for (const Result& r : results)
    std::printf("    %-38s %7.3f ms CPU per s of audio  %6.1f dB SNR at 1 kHz  %6.1f dB at %.0f "
                "kHz%s\n",
                r.name.c_str(), 1000.0 * r.seconds / kSeconds, r.snr, r.passbandGain,
                kPassbandEdge / 1000, r.reaches ? "" : "  <- short of ours");
  for (std::size_t k : {std::size_t{0}, kPortable})
  {
    std::printf("  speed ratio (peer time / %s):", results[k].name.c_str());
    for (std::size_t peer = 1; peer < kPortable; ++peer)
      std::printf("%s %s%s %.2fx", peer > 1 ? "," : "", results[peer].name.c_str(),
                  results[peer].reaches ? "" : " (short of ours)",
                  results[peer].seconds / results[k].seconds);
    std::printf("\n");
  }
  return 0;
}
