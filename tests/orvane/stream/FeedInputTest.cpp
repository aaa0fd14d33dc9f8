#include "orvane/stream/FeedInput.h"

#include "tests/orvane/stream/FeedTestWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvane::stream
{
namespace
{

float gainForDb(double db)
{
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
    pushConstant(64, 0.5f);
    EXPECT_EQ(left(start), 0.5f) << gap.name;
    EXPECT_EQ(left(start + 31), 0.5f) << gap.name;
  }

  // Without a gap the next block ramps from the previous level.
  pushConstant(64, 1.0f);
  const uint64_t start = head();
  pushConstant(64, 0.5f);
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
  EXPECT_EQ(head(), start + 556);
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
  EXPECT_EQ(input.takePeak(0), 0.5f);
  EXPECT_EQ(input.takePeak(1), 0.75f);
  EXPECT_EQ(input.takePeak(0), 0.0f);

  const uint64_t start = head();
  pushConstant(32, 1.0f, -0.5, 0.9, 1);
  EXPECT_EQ(input.channels(), 1);
  EXPECT_EQ(left(start), -0.5f);
  for (uint64_t p = start; p < head(); ++p)
    ASSERT_EQ(right(p), 0.0f);
  EXPECT_EQ(input.takePeak(0), 0.5f);
  EXPECT_EQ(input.takePeak(1), 0.0f);

  std::vector<double> l(16, 0.1), r(16, 0.2), third(16, 0.3);
  const double* inputs[] = {l.data(), r.data(), third.data()};
  input.push(inputs, 3, 16, 1.0f);
  EXPECT_EQ(input.channels(), 2);
  EXPECT_EQ(right(head() - 1), 0.2f);
}

TEST_F(FeedInputTest, PeaksRiseUntilTaken)
{
  pushConstant(8, 1.0f, 0.3, 0.3);
  pushConstant(8, 1.0f, -0.6, 0.1);
  pushConstant(8, 1.0f, 0.2, 0.2);
  EXPECT_EQ(input.peak(0), 0.6f);
  EXPECT_EQ(input.peak(1), 0.3f);
  EXPECT_EQ(input.takePeak(0), 0.6f);
  EXPECT_EQ(input.peak(0), 0.0f);
}

TEST(FeedInputOpenTest, KeepsItsRingAndPositionsAcrossStopAndRun)
{
  FeedInput input;
  EXPECT_EQ(input.fifo(), nullptr);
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
