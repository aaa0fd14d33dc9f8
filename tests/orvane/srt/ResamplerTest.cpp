/*
 * Tests a sample rate converter fed frame by frame or in planar blocks. Equal rates must bypass
 * unchanged. Converted rates must emit ceil(n·up/down) frames after n inputs and carry DC and a 1
 * kHz tone accurately. Rates it cannot serve must be refused, and neither block size nor kernel
 * choice may change the output beyond the stated tolerances. The helper run pushes interleaved
 * frames one at a time and collects each emitted frame through the callback, and a resampler that
 * is configured again starts with no history from its last run.
 */
#include "orvane/srt/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <vector>

namespace orvane::srt
{
namespace
{

// Only whole frames are pushed: the bound i + ch <= size leaves out a trailing partial frame, and
// each emitted frame is copied as ch floats from the pointer the callback receives.
std::vector<float> run(Resampler& r, const std::vector<float>& interleaved)
{
  std::vector<float> out;
  const int ch = r.channels();
  for (std::size_t i = 0; i + ch <= interleaved.size(); i += ch)
    r.pushFrame(interleaved.data() + i, [&](const float* y) { out.insert(out.end(), y, y + ch); });
  return out;
}

TEST(Resampler, EqualRatesPassFramesThroughBitForBit)
{
  // A fixed seed keeps the random input the same on every run, so any mismatch in bits can be
  // reproduced.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> in(2 * 1000);
  for (auto& v : in)
    v = dist(gen);
  for (int rate : {44100, 48000, 96000})
  {
    Resampler r;
    ASSERT_TRUE(r.configure(rate, rate, 2));
    // With equal rates the output must equal the input exactly, not just closely.
    EXPECT_TRUE(r.bypass());
    EXPECT_EQ(run(r, in), in) << rate;
  }
}

TEST(Resampler, EmitsCeilOfInputTimesUpOverDownForEveryPrefix)
{
  const struct
  {
    // up/down is out/in reduced: 48000/44100 divided by their gcd of 300 is 160/147. The expected
    // taps are 64 for each upward ratio here, 128 for about halving and 256 for quartering.
    int in, out, up, down, taps;
  } cases[] = {
      {44100, 48000, 160, 147, 64}, {88200, 48000, 80, 147, 128}, {96000, 48000, 1, 2, 128},
      {22050, 48000, 320, 147, 64}, {32000, 48000, 3, 2, 64},     {192000, 48000, 1, 4, 256},
  };
  for (const auto& c : cases)
  {
    Resampler r;
    ASSERT_TRUE(r.configure(c.in, c.out, 1)) << c.in;
    EXPECT_EQ(r.up(), c.up);
    EXPECT_EQ(r.down(), c.down);
    EXPECT_EQ(r.taps(), c.taps);
    uint64_t emitted = 0;
    const float x = 0.0f;
    for (uint64_t n = 1; n <= 200000; ++n)
    {
      r.pushFrame(&x, [&](const float*) { ++emitted; });
      // Integer ceiling of n·up/down. For 44100 to 48000 with n = 1 this is (160 + 146) / 147 = 2,
      // and with n = 147 it is (23520 + 146) / 147 = 160. The count is checked after every single
      // frame, not only on average.
      const uint64_t expected = (n * c.up + c.down - 1) / c.down;
      ASSERT_EQ(emitted, expected) << c.in << " after " << n;
    }
  }
  Resampler r;
  ASSERT_TRUE(r.configure(44100, 48000, 2));
  // 441 frames at 44.1 kHz convert to 441·160/147 = 480 frames, which is 960 floats for two
  // channels.
  EXPECT_EQ(run(r, std::vector<float>(2 * 441, 0.0f)).size(), 2u * 480u);
}

TEST(Resampler, DcSettlesToOneOnEveryPhase)
{
  for (int rate : {44100, 88200, 96000, 22050})
  {
    Resampler r;
    ASSERT_TRUE(r.configure(rate, 48000, 1));
    // rate / 10 frames is 100 ms of constant 1.0, which gives 4800 outputs at each rate here (9600
    // at 96 kHz halves to 4800), so the last 2000 lie well past the start-up.
    const std::vector<float> out = run(r, std::vector<float>(rate / 10, 1.0f));
    // The last 2000 outputs cover every phase many times over.
    for (std::size_t j = out.size() - 2000; j < out.size(); ++j)
      ASSERT_NEAR(out[j], 1.0f, 1e-4f) << rate << " output " << j;
  }
}

// A 1 kHz tone against the ideal tone at the filter's delay: the signal to error ratio shows the
// filter's pass band flatness, image rejection and arithmetic noise together.
TEST(Resampler, KeepsEightyFiveDbSignalToErrorOnATone)
{
  constexpr double kTone = 1000.0;
  constexpr double kAmplitude = 0.9;
  for (int rate : {44100, 88200, 96000, 22050})
  {
    Resampler r;
    ASSERT_TRUE(r.configure(rate, 48000, 2));
    // One second of stereo. The right channel is the left negated, so swapped or mixed channels
    // show up in the error.
    std::vector<float> in(2 * rate);
    for (int i = 0; i < rate; ++i)
    {
      in[2 * i] =
          static_cast<float>(kAmplitude * std::sin(2 * std::numbers::pi * kTone * i / rate));
      in[2 * i + 1] = -in[2 * i];
    }
    const std::vector<float> out = run(r, in);
    // The rate the filter runs at after upsampling, e.g. 44100·160 = 7,056,000.
    const double highRate = static_cast<double>(r.up()) * rate;
    // Centre delay of a linear-phase filter of taps·up coefficients, in high-rate samples: (64·160
    // − 1) / 2 = 5119.5 for 44.1 kHz.
    const double delay = (static_cast<double>(r.taps()) * r.up() - 1.0) / 2.0;
    double signal = 0.0;
    double error = 0.0;
    // The first 4800 outputs (0.1 s) hold the start-up and the last 100 the tail where input runs
    // out; both are left out.
    for (std::size_t j = 4800; j < out.size() / 2 - 100; ++j)
    {
      // Output j sits at high-rate index j·down. Taking away the delay and dividing by highRate
      // gives the input time whose tone value it must match.
      const double t = (static_cast<double>(j) * r.down() - delay) / highRate;
      const double ideal = kAmplitude * std::sin(2 * std::numbers::pi * kTone * t);
      // Counted twice because the error sums both channels.
      signal += 2 * ideal * ideal;
      error += std::pow(out[2 * j] - ideal, 2) + std::pow(out[2 * j + 1] + ideal, 2);
    }
    // 85 dB means the error power is below the signal power by a factor of about 3.2·10^8.
    const double snr = 10.0 * std::log10(signal / error);
    EXPECT_GE(snr, 85.0) << rate;
  }
}

// Rates that cannot be served are refused at once, never hang the caller on a loop that cannot
// end or a filter of millions of taps, and leave a resampler that emits nothing.
TEST(Resampler, RefusesRatesItCannotServe)
{
  const struct
  {
    int in, out;
  } cases[] = {{0, 48000},     {-44100, 48000}, {44100, 0},   {48000, -48000},
               {44101, 48000}, {48000, 44101},  {999, 48000}, {48000, 800000}};
  for (const auto& c : cases)
  {
    Resampler r;
    EXPECT_FALSE(r.configure(c.in, c.out, 2)) << c.in << " to " << c.out;
    EXPECT_FALSE(r.valid());
    // A refused resampler must emit nothing for any input.
    EXPECT_TRUE(run(r, std::vector<float>(2 * 1000, 0.5f)).empty()) << c.in << " to " << c.out;
    // The same object must then accept a good rate and convert correctly, so a refusal leaves no
    // state behind.
    ASSERT_TRUE(r.configure(44100, 48000, 2));
    EXPECT_EQ(run(r, std::vector<float>(2 * 441, 0.5f)).size(), 2u * 480u);
  }
  Resampler lowest;
  EXPECT_TRUE(lowest.configure(Resampler::kMinRate, 48000, 1));
  Resampler fineButFair;
  // 48000/11025 reduces by 75 to 640/147.
  EXPECT_TRUE(fineButFair.configure(11025, 48000, 1)); // 640 phases
}

TEST(Resampler, ClampsChannelsAndReconfiguringStartsAfresh)
{
  Resampler r;
  // Channel counts are clamped into 1..2: 0 becomes 1 and 3 becomes 2.
  r.configure(44100, 48000, 0);
  EXPECT_EQ(r.channels(), 1);
  r.configure(44100, 48000, 3);
  EXPECT_EQ(r.channels(), 2);

  // This fills the history with 1.0. After configure, an input of zeros must give exact zeros,
  // which shows no history leaked through.
  run(r, std::vector<float>(2 * 500, 1.0f));
  r.configure(44100, 48000, 2);
  const std::vector<float> out = run(r, std::vector<float>(2 * 441, 0.0f));
  ASSERT_EQ(out.size(), 2u * 480u);
  for (float v : out)
    ASSERT_EQ(v, 0.0f);
}

} // namespace
} // namespace orvane::srt

namespace orvane::srt
{
namespace
{

// However the input is cut into blocks (single frames, odd sizes, more than one filter pass per
// block), the output is the same, bit for bit.
TEST(Resampler, BlockSizesDoNotChangeTheOutput)
{
  // 12000 frames, so the 5000 frame and kChunkFrames blocks each run more than one pass.
  constexpr int kFrames = 12000;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  // Planar: the first kFrames values are channel 0 and the next kFrames are channel 1.
  std::vector<float> planar(2 * kFrames);
  for (auto& v : planar)
    v = dist(gen);
  for (int rate : {44100, 96000, 22050})
  {
    std::vector<std::vector<float>> outputs;
    for (int blockSize : {1, 7, 441, Resampler::kChunkFrames, 5000})
    {
      Resampler r;
      ASSERT_TRUE(r.configure(rate, 48000, 2));
      std::vector<float> out;
      for (int at = 0; at < kFrames; at += blockSize)
      {
        const int n = std::min(blockSize, kFrames - at);
        std::vector<float> block(2 * n);
        // Each block holds n channel 0 samples followed by n channel 1 samples.
        std::copy_n(planar.begin() + at, n, block.begin());
        std::copy_n(planar.begin() + kFrames + at, n, block.begin() + n);
        r.pushBlock(block.data(), n, n, [&](const float* y) { out.insert(out.end(), y, y + 2); });
      }
      outputs.push_back(out);
    }
    // Each variant is compared with the single-frame one, bit for bit.
    for (std::size_t k = 1; k < outputs.size(); ++k)
      EXPECT_EQ(outputs[k], outputs[0]) << rate << " block variant " << k;
  }
}

} // namespace
} // namespace orvane::srt

namespace orvane::srt
{
namespace
{

// The machine-specific kernel and the portable one compute the same filter.
TEST(Resampler, PortableKernelAgreesWithTheFastOne)
{
  std::mt19937 gen(9);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> in(2 * 5000);
  for (auto& v : in)
    v = dist(gen);
  for (int rate : {44100, 88200})
  {
    Resampler fast;
    Resampler portable;
    ASSERT_TRUE(fast.configure(rate, 48000, 2));
    // The unqualified configure is the fast path this is compared with, and Kernel::portable
    // forces the other.
    ASSERT_TRUE(portable.configure(rate, 48000, 2, Resampler::Kernel::portable));
    const std::vector<float> a = run(fast, in);
    const std::vector<float> b = run(portable, in);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      ASSERT_NEAR(a[i], b[i], 1e-5f) << rate << " sample " << i;
  }
}

} // namespace
} // namespace orvane::srt

namespace orvane::srt
{
namespace
{

// Each kernel's output for a fixed input, pinned as a hash of the samples' bits: the portable
// kernel on any x86-64, the others where the machine has them, all of which agree bit for bit.
TEST(Resampler, KernelOutputsStayAsPinned)
{
#if defined(__x86_64__) && defined(__GNUC__)
  using Kernel = Resampler::Kernel;
  const struct
  {
    int rate;
    Kernel kernel;
    uint64_t hash;
  } cases[] = {
      {44100, Kernel::portable, 0xE64DC0F71F1C6531ull},
      {88200, Kernel::portable, 0x5E74FA07E4A80A24ull},
      {96000, Kernel::portable, 0x205AE88AED20C7B8ull},
      {44100, Kernel::avx2, 0x6D17D699D0B90EDEull},
      {88200, Kernel::avx2, 0x3603AE06FAFF1DD0ull},
      {96000, Kernel::avx2, 0xEFE3B973DBA0C947ull},
      {44100, Kernel::avx512, 0x6D17D699D0B90EDEull},
      {88200, Kernel::avx512, 0x3603AE06FAFF1DD0ull},
      {96000, Kernel::avx512, 0xEFE3B973DBA0C947ull},
  };
  for (const auto& c : cases)
  {
    // Kernels this CPU lacks are skipped, so the test passes on any x86-64.
    if (!Resampler::available(c.kernel))
      continue;
    Resampler r;
    ASSERT_TRUE(r.configure(c.rate, 48000, 2, c.kernel));
    // A hand-written linear congruential generator, so the input bits depend on no library's
    // distribution.
    uint32_t seed = 77;
    std::vector<float> block(2 * 1000);
    // A 64-bit FNV-1a hash over each output sample's bit pattern, channel 0 then 1, so a change in
    // any bit changes the result.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int b = 0; b < 50; ++b)
    {
      for (auto& v : block)
      {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed, divided by 2^23, fall in [0, 2), and subtracting 1 moves
        // them into [-1, 1).
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
      }
      r.pushBlock(block.data(), 1000, 1000,
                  [&](const float* y)
                  {
                    for (int ch = 0; ch < 2; ++ch)
                    {
                      uint32_t bits = 0;
                      std::memcpy(&bits, &y[ch], sizeof bits);
                      hash = (hash ^ bits) * 0x100000001B3ull;
                    }
                  });
    }
    EXPECT_EQ(hash, c.hash) << c.rate << " kernel " << static_cast<int>(c.kernel);
  }
#else
  GTEST_SKIP() << "pinned for x86-64";
#endif
}

} // namespace
} // namespace orvane::srt
