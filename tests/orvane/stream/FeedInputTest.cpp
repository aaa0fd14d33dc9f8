/*
 * Checks FeedInput, which copies host blocks of double samples into its FeedFifo ring as floats.
 * Each block is scaled by a gain that ramps linearly from the previous block's gain to the new one
 * and ends exactly on it. The fixture opens the input, pushes constant blocks and reads the ring
 * back by position. The cases cover the ramp's end, gaps that reset the ramp, zero gain, channel
 * counts, peak tracking, and the ring surviving close and open. A second group compares blocks
 * placed across the ring's wrap bit for bit against the float formula in ExpectedBlock.
 */
#include "orvane/stream/FeedInput.h"

#include "tests/orvane/stream/FeedTestWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace orvane::stream
{
namespace
{

float gainForDb(double db)
{
  // -60 dB and below give exactly 0; -6 dB gives about 0.501.
  return db <= -60.0 ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0));
}

class FeedInputTest : public ::testing::Test
{
public:
  void SetUp() override { input.open(); }

  // Pushes `frames` frames of constant `left` / `right` samples.
  void pushConstant(int frames, float gain, double left = 1.0, double right = 1.0, int channels = 2)
  {
    std::vector<double> l(static_cast<size_t>(frames), left);
    std::vector<double> r(static_cast<size_t>(frames), right);
    // Both pointers are always passed and channels decides how many are read, so 0 and 1 exercise
    // the no-channel and mono paths.
    const double* inputs[] = {l.data(), r.data()};
    input.push(inputs, channels, frames, gain);
  }

  float left(uint64_t position) const { return input.fifo()->sample(position, 0); }
  float right(uint64_t position) const { return input.fifo()->sample(position, 1); }
  uint64_t head() const { return input.fifo()->head(); }

  FeedInput input;
};

TEST_F(FeedInputTest, RampEndsExactlyOnTheTargetGain)
{
  const double dbs[] = {-59.0, -48.0, -37.5, -24.0, -18.0, -12.0, -9.0, -6.0,
                        -3.0,  -1.5,  -0.1,  0.0,   0.7,   3.0,   6.0,  12.0};
  const int blockSizes[] = {1, 3, 7, 64, 100, 441, 512, 1000, 4096};
  int plainFormulaMisses = 0;
  for (const double from : dbs)
    for (const double to : dbs)
      for (const int frames : blockSizes)
      {
        const float g0 = gainForDb(from);
        const float g1 = gainForDb(to);
        // One frame at g0 sets the previous gain, so the next block ramps from g0 to g1. With
        // samples of 1.0, each stored value is the gain itself.
        pushConstant(1, g0);
        const uint64_t start = head();
        pushConstant(frames, g1);
        ASSERT_EQ(left(start + static_cast<uint64_t>(frames) - 1), g1)
            << from << " dB -> " << to << " dB over " << frames;
        ASSERT_EQ(right(start + static_cast<uint64_t>(frames) - 1), g1);
        // Every frame lies on the line from the previous gain to the new one.
        for (int i = 0; i < frames; i += 1 + frames / 16)
        {
          const double expected =
              g0 + (static_cast<double>(g1) - g0) * (i + 1) / static_cast<double>(frames);
          ASSERT_NEAR(left(start + static_cast<uint64_t>(i)), expected, 1e-5 * (1 + expected));
        }
        const float n = static_cast<float>(frames);
        // Counts the cases where the plain float formula misses g1 on the last frame, which shows
        // that the last frame needs its own case.
        if (g0 + (g1 - g0) * n / n != g1)
          ++plainFormulaMisses;
      }
  // The sweep holds pairs on which the plain formula's last frame misses the target.
  EXPECT_GT(plainFormulaMisses, 0);
}

TEST_F(FeedInputTest, TheFirstBlockAfterAGapIsFlatAtTheCurrentLevel)
{
  struct Gap
  {
    const char* name;
    void (*make)(FeedInputTest&);
  };
  // Each gap puts nothing into the ring: a push while closed, with zero channels, with zero
  // frames, or with null buffers.
  const Gap gaps[] = {
      {"closed",
       [](FeedInputTest& t)
       {
         t.input.close();
         t.pushConstant(64, 1.0f);
         t.input.open();
       }},
      {"no channel",
       [](FeedInputTest& t)
       {
         t.pushConstant(64, 1.0f, 1.0, 1.0, 0);
       }},
      {"no frames",
       [](FeedInputTest& t)
       {
         t.pushConstant(0, 1.0f);
       }},
      {"no buffers",
       [](FeedInputTest& t)
       {
         t.input.push(nullptr, 2, 64, 1.0f);
       }},
  };
  for (const Gap& gap : gaps)
  {
    pushConstant(64, 1.0f);
    const uint64_t before = head();
    gap.make(*this);
    EXPECT_EQ(head(), before) << gap.name << ": a gap writes nothing";
    const uint64_t start = head();
    // After a gap, the block starts flat at 0.5 instead of ramping down from 1.0.
    pushConstant(64, 0.5f);
    EXPECT_EQ(left(start), 0.5f) << gap.name;
    EXPECT_EQ(left(start + 31), 0.5f) << gap.name;
  }

  // Without a gap the next block ramps from the previous level.
  pushConstant(64, 1.0f);
  const uint64_t start = head();
  pushConstant(64, 0.5f);
  // The first frame is 1 - 0.5 / 64, about 0.992.
  EXPECT_GT(left(start), 0.99f);
  EXPECT_EQ(left(start + 63), 0.5f);
}

TEST_F(FeedInputTest, AtMinusSixtyDbZerosStillAdvanceTheRing)
{
  pushConstant(256, gainForDb(0.0), 0.25, -0.25);
  input.takePeak(0);
  input.takePeak(1);
  const uint64_t start = head();
  pushConstant(256, gainForDb(-60.0), 0.25, -0.25); // ramps down from 1 to 0
  pushConstant(300, gainForDb(-60.0), 0.25, -0.25);
  // Zero gain still writes frames: 256 + 300 = 556 positions.
  EXPECT_EQ(head(), start + 556);
  // The ramp's last frame is exactly 0.
  EXPECT_EQ(left(start + 255), 0.0f);
  for (uint64_t p = start + 256; p < head(); ++p)
  {
    ASSERT_EQ(left(p), 0.0f);
    ASSERT_EQ(right(p), 0.0f);
  }
}

TEST_F(FeedInputTest, CarriesAtMostTwoChannelsAndZerosTheRightOfMono)
{
  pushConstant(32, 1.0f, 0.5, -0.75, 2);
  EXPECT_EQ(input.channels(), 2);
  EXPECT_EQ(right(head() - 1), -0.75f);
  // Peaks are magnitudes, so the right channel's -0.75 reports 0.75. takePeak then resets the peak
  // to 0.
  EXPECT_EQ(input.takePeak(0), 0.5f);
  EXPECT_EQ(input.takePeak(1), 0.75f);
  EXPECT_EQ(input.takePeak(0), 0.0f);

  const uint64_t start = head();
  pushConstant(32, 1.0f, -0.5, 0.9, 1);
  EXPECT_EQ(input.channels(), 1);
  EXPECT_EQ(left(start), -0.5f);
  // Mono leaves the right channel at 0 and its peak untouched.
  for (uint64_t p = start; p < head(); ++p)
    ASSERT_EQ(right(p), 0.0f);
  EXPECT_EQ(input.takePeak(0), 0.5f);
  EXPECT_EQ(input.takePeak(1), 0.0f);

  std::vector<double> l(16, 0.1), r(16, 0.2), third(16, 0.3);
  const double* inputs[] = {l.data(), r.data(), third.data()};
  // A third channel is ignored and channels still reports 2.
  input.push(inputs, 3, 16, 1.0f);
  EXPECT_EQ(input.channels(), 2);
  EXPECT_EQ(right(head() - 1), 0.2f);
}

TEST_F(FeedInputTest, PeaksRiseUntilTaken)
{
  pushConstant(8, 1.0f, 0.3, 0.3);
  pushConstant(8, 1.0f, -0.6, 0.1);
  pushConstant(8, 1.0f, 0.2, 0.2);
  // peak keeps the largest magnitude so far, 0.6 on the left and 0.3 on the right; only takePeak
  // clears it.
  EXPECT_EQ(input.peak(0), 0.6f);
  EXPECT_EQ(input.peak(1), 0.3f);
  EXPECT_EQ(input.takePeak(0), 0.6f);
  EXPECT_EQ(input.peak(0), 0.0f);
}

TEST(FeedInputOpenTest, KeepsItsRingAndPositionsAcrossStopAndRun)
{
  FeedInput input;
  EXPECT_EQ(input.fifo(), nullptr);
  // Writes before open find no ring and create none. The write after close leaves head as it was,
  // so after reopening the ring holds only the 64 frames written while open.
  testing::IndexWriter writer(input);
  writer.write(64);
  EXPECT_EQ(input.fifo(), nullptr);

  input.open();
  FeedFifo* ring = input.fifo();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(input.isOpen());
  writer.write(64);
  input.close();
  EXPECT_FALSE(input.isOpen());
  writer.write(64);
  input.open();
  EXPECT_EQ(input.fifo(), ring);
  EXPECT_EQ(ring->head(), 64u);
}

} // namespace
} // namespace orvane::stream

namespace orvane::stream
{
namespace
{

// What each frame of a block must hold: the gain on the line from the previous block's gain to
// this one's (exactly the new gain on the last frame), times each sample as a float; the peaks
// are the largest magnitudes, a NaN sample leaving them alone.
struct ExpectedBlock
{
  ExpectedBlock(const std::vector<double>& l, const std::vector<double>& r, int channels, float g0,
                float g1)
  {
    const std::size_t frames = l.size();
    const float n = static_cast<float>(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
      // The last frame takes g1 directly and the others follow the float line. For example, g0 =
      // 0, g1 = 1 over 4 frames gives 0.25, 0.5, 0.75, 1.
      const float g = i + 1 == frames ? g1 : g0 + (g1 - g0) * static_cast<float>(i + 1) / n;
      const float a = g * static_cast<float>(l[i]);
      const float b = channels >= 2 ? g * static_cast<float>(r[i]) : 0.0f;
      left.push_back(a);
      right.push_back(b);
      // std::max(peak, NaN) returns peak because peak < NaN is false, so a NaN sample leaves the
      // peak alone.
      peak[0] = std::max(peak[0], std::fabs(a));
      if (channels >= 2)
        peak[1] = std::max(peak[1], std::fabs(b));
    }
  }
  std::vector<float> left;
  std::vector<float> right;
  float peak[2] = {0.0f, 0.0f};
};

// Comparing bit patterns makes a NaN equal to the same NaN and tells 0 apart from -0.
uint32_t floatBits(float v)
{
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Blocks of every awkward size, starting anywhere relative to the ring's end, hold bit for bit
// what the formula gives, on either side of the wrap; so do the peaks.
TEST(FeedInputRingTest, BlocksAcrossTheWrapHoldTheRampedSamplesBitForBit)
{
  const struct
  {
    uint64_t before; // frames from the block's start to the ring's end
    int frames;
    int channels;
    float g0, g1;
  } cases[] = {
      {100, 512, 2, 0.5f, 0.5f},
      {1, 512, 2, 1.0f, 0.501187f},
      {511, 512, 2, 0.25f, 1.0f},
      {512, 512, 2, 0.7f, 0.0f},
      {3, 7, 1, 0.0f, 1.0f},
      {0, 1, 2, 1.0f, 0.3f},
      {17, 4097, 3, 1.4125376f, 0.031622775f},
      {FeedFifo::kCapacity - 5, 64, 2, 0.9f, 0.9f},
      {40000, static_cast<int>(FeedFifo::kCapacity) + 1000, 2, 1.0f, 0.5f},
  };
  // A fixed linear congruential generator makes the samples repeatable; next() returns values in
  // [-1, 1).
  uint32_t seed = 12345;
  const auto next = [&]
  {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed) / 2147483648.0 - 1.0;
  };
  for (const auto& c : cases)
  {
    FeedInput input;
    input.open();
    // Fill up to the starting point, then one frame at the previous gain to prime the ramp.
    const uint64_t lead = 2 * FeedFifo::kCapacity - c.before - 1;
    std::vector<double> fill(lead, 0.125);
    const double* fillInputs[] = {fill.data(), fill.data()};
    input.push(fillInputs, 2, static_cast<int>(lead), c.g0);
    std::vector<double> one(1, 0.0);
    const double* oneInputs[] = {one.data(), one.data()};
    // The lead plus this one frame put head at 2 * kCapacity - before, which masks to kCapacity -
    // before. For example, before = 100 starts the block 100 frames ahead of the wrap. Pushing
    // this frame at g0 makes g0 the previous gain.
    input.push(oneInputs, 2, 1, c.g0);
    // Clears the peaks left by the fill, so only the tested block counts.
    input.takePeak(0);
    input.takePeak(1);

    std::vector<double> l(static_cast<std::size_t>(c.frames));
    std::vector<double> r(static_cast<std::size_t>(c.frames));
    // The third buffer is read only if more than two channels were carried. The 3-channel case
    // expects it to be ignored.
    std::vector<double> third(static_cast<std::size_t>(c.frames), 0.75);
    for (int i = 0; i < c.frames; ++i)
    {
      l[i] = next();
      r[i] = 1.5 * next();
    }
    if (c.frames > 8)
    {
      // NaN must leave the left peak alone, and -infinity passes through the gain into the right
      // channel.
      l[3] = std::numeric_limits<double>::quiet_NaN();
      r[5] = -std::numeric_limits<double>::infinity();
      l[6] = 1e-40; // a denormal as a float, and below it after the gain
      r[7] = 0.1234567890123;
    }
    const double* inputs[] = {l.data(), r.data(), third.data()};
    const uint64_t start = input.fifo()->head();
    ASSERT_EQ(start & FeedFifo::kMask, (FeedFifo::kCapacity - c.before) & FeedFifo::kMask);
    input.push(inputs, c.channels, c.frames, c.g1);
    ASSERT_EQ(input.fifo()->head(), start + static_cast<uint64_t>(c.frames));
    // After the push, pending and head are equal again.
    ASSERT_EQ(input.fifo()->pending(), input.fifo()->head());

    const ExpectedBlock expected(l, r, c.channels, c.g0, c.g1);
    // A block longer than the ring keeps only its last kCapacity frames, because the earlier ones
    // were overwritten.
    const uint64_t kept = std::min<uint64_t>(static_cast<uint64_t>(c.frames), FeedFifo::kCapacity);
    for (uint64_t i = static_cast<uint64_t>(c.frames) - kept; i < static_cast<uint64_t>(c.frames);
         ++i)
    {
      ASSERT_EQ(floatBits(input.fifo()->sample(start + i, 0)), floatBits(expected.left[i]))
          << c.before << "/" << c.frames << " frame " << i;
      ASSERT_EQ(floatBits(input.fifo()->sample(start + i, 1)), floatBits(expected.right[i]))
          << c.before << "/" << c.frames << " frame " << i;
    }
    EXPECT_EQ(floatBits(input.takePeak(0)), floatBits(expected.peak[0])) << c.frames;
    EXPECT_EQ(floatBits(input.takePeak(1)), floatBits(expected.peak[1])) << c.frames;
  }
}

} // namespace
} // namespace orvane::stream
