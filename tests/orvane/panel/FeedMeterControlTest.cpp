// The peak meter: its conversion of peaks to dB, the ballistics of its bars, hold lines and
// readout on a clock that the test moves, and what it draws.
#include "orvane/panel/FeedMeterControl.h"
#include "tests/orvane/panel/PanelSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stream_panel::test
{
namespace
{

const IColor kAccent(255, 21, 232, 121);
const std::string kMinus = "\xE2\x88\x92";
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(FeedMeterValues, PeaksAndReadoutTexts)
{
  const struct
  {
    float peak;
    float db;
  } peaks[] = {{1.f, 0.f},
               {2.f, 20.f * std::log10(2.f)},
               {0.5f, 20.f * std::log10(0.5f)},
               {1e-6f, -60.f},
               {1.1e-6f, -60.f},
               {0.f, -60.f},
               {-0.5f, -60.f},
               {kNaN, -60.f},
               {kInf, -60.f},
               {-kInf, -60.f},
               {1e30f, 600.f}};
  for (const auto& p : peaks)
    EXPECT_NEAR(FeedMeterControl::peakDb(p.peak), p.db, 1e-4) << p.peak;

  const struct
  {
    float held;
    std::string text;
  } readouts[] = {{-60.f, "-inf"},
                  {-59.5f, "-inf"},
                  {-59.49f, kMinus + "59.5"},
                  {-6.f, kMinus + "6.0"},
                  {-0.06f, kMinus + "0.1"},
                  {-0.05f, "0.0"},
                  {-0.01f, "0.0"},
                  {0.f, "0.0"},
                  {6.0206f, "6.0"}};
  for (const auto& r : readouts)
    EXPECT_EQ(FeedMeterControl::readoutLabel(r.held), r.text) << r.held;
}

class Meter : public PanelSurface
{
protected:
  Meter()
  {
    meter = attach(new FeedMeterControl(
        IRECT(300, 376, 372, 502), kMeter, kAccent,
        style(9, IColor(77, 250, 250, 250), EAlign::Far),
        style(10.5f, IColor(255, 250, 250, 250), EAlign::Center),
        [this] {
          return FeedMeterControl::Peaks{peaks, channels};
        },
        time.clock()));
  }

  // One frame `ms` after the last; the peaks go back to silence after it, as the getter clears
  // them.
  bool step(long long ms, std::array<float, 2> p = {0.f, 0.f})
  {
    time.advanceMs(ms);
    peaks = p;
    const bool redrawn = frame();
    peaks = {0.f, 0.f};
    return redrawn;
  }
  static constexpr IRECT kMeter{341, 384, 364, 474}; // 90 points high
  std::array<float, 2> peaks{0.f, 0.f};
  int channels = 2;
  FeedMeterControl* meter;
};

// One peak at -6 dB, then silence: the bar falls at 20 dB/s and is gone after 2.7 s; the hold
// line stays 1.5 s, then drops to the bar and falls with it; the readout follows the hold.
TEST_F(Meter, APeakFallsAndItsHoldDropsAfterOneAndAHalfSeconds)
{
  const float minus6 = std::pow(10.f, -6.f / 20.f);
  step(16, {minus6, minus6});
  const struct
  {
    long long atMs; // since the peak
    float level;
    float held;
    std::string readout;
  } cases[] = {
      {0, -6.f, -6.f, kMinus + "6.0"},       {500, -16.f, -6.f, kMinus + "6.0"},
      {1400, -34.f, -6.f, kMinus + "6.0"},   {1510, -36.2f, -36.2f, kMinus + "36.2"},
      {2000, -46.f, -46.f, kMinus + "46.0"}, {2650, -59.f, -59.f, kMinus + "59.0"},
      {2700, -60.f, -60.f, "-inf"},          {4000, -60.f, -60.f, "-inf"},
  };
  long long at = 0;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.atMs);
    if (c.atMs > at)
      step(c.atMs - at);
    at = c.atMs;
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(meter->tracker(i).level, c.level, 1e-3) << i;
      EXPECT_NEAR(meter->tracker(i).held, c.held, 1e-3) << i;
    }
    const std::vector<TextCall> t = texts(drawn(*meter));
    EXPECT_EQ(t.back().text, c.readout);
  }
  EXPECT_FALSE(step(16)) << "silence at the floor does not redraw";
}

TEST_F(Meter, AFrameGapCountsAsOneSecondAtMostAndTimeNeverRunsBack)
{
  step(16, {1.f, 1.f});
  step(5000);
  EXPECT_NEAR(meter->tracker(0).level, -20.f, 1e-4);
  time.advanceMs(-3000); // a clock that goes back is no time at all
  step(0);
  EXPECT_NEAR(meter->tracker(0).level, -20.f, 1e-4);
  // The hold runs from the peak: 1 s of the 1.5 s was used by the long gap.
  step(499);
  EXPECT_NEAR(meter->tracker(0).held, 0.f, 1e-4);
  step(2);
  EXPECT_NEAR(meter->tracker(0).held, meter->tracker(0).level, 1e-4);
}

// Peaks that are not numbers read as silence: nothing sticks at the top, nothing reads "inf".
TEST_F(Meter, NonFinitePeaksReadAsSilence)
{
  for (const float bad : {kNaN, kInf, -kInf})
  {
    step(1000);
    step(1000);
    step(16, {bad, bad});
    EXPECT_EQ(meter->tracker(2).held, -60.f) << bad;
    EXPECT_EQ(meter->tracker(0).level, -60.f);
    EXPECT_EQ(texts(drawn(*meter)).back().text, "-inf");
  }
  // A real peak among them still shows.
  step(16, {kNaN, 0.5f});
  EXPECT_NEAR(meter->tracker(1).level, 20.f * std::log10(0.5f), 1e-4);
  EXPECT_NEAR(meter->tracker(2).held, 20.f * std::log10(0.5f), 1e-4);
  EXPECT_EQ(meter->tracker(0).level, -60.f);
}

TEST_F(Meter, DrawsBarsHoldLinesScaleAndReadout)
{
  const struct
  {
    std::array<float, 2> peaks;
    int channels;
    float top1, top2; // bar tops; the floor draws no bar
    std::string readout;
  } cases[] = {
      {{1.f, 2.f}, 2, 384, 384, "6.0"},
      {{1.f, std::pow(10.f, -30.f / 20.f)}, 2, 384, 429, "0.0"},
      {{std::pow(10.f, -12.f / 20.f), 0.f}, 2, 402, -1, kMinus + "12.0"},
      {{std::pow(10.f, -12.f / 20.f), 0.f}, 1, 402, 402, kMinus + "12.0"},
      {{0.f, 0.f}, 2, -1, -1, "-inf"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.readout + " " + std::to_string(c.channels));
    channels = c.channels;
    step(1000);
    step(1000);
    step(1000);
    step(16, c.peaks);
    const std::vector<std::string> d = drawn(*meter);
    std::vector<std::string> expected;
    for (const auto& [left, top] : {std::pair{341.f, c.top1}, std::pair{354.f, c.top2}})
    {
      expected.push_back("FillRect (18,250,250,250) " + rect(IRECT(left, 384, left + 10, 474)));
      if (top < 0)
        continue;
      expected.push_back("FillRect (229,21,232,121) " + rect(IRECT(left, top, left + 10, 474)));
      expected.push_back("FillRect (255,250,250,250) " +
                         rect(IRECT(left, top - 0.5f, left + 10, top + 0.5f)));
    }
    EXPECT_EQ(shapes(d), expected);
    const std::vector<TextCall> t = texts(d);
    ASSERT_EQ(t.size(), 5u);
    const std::string labels[] = {"0", kMinus + "12", kMinus + "24", kMinus + "48"};
    const float ys[] = {384, 402, 420, 456};
    for (int i = 0; i < 4; ++i)
    {
      EXPECT_EQ(t[i].text, labels[i]);
      EXPECT_EQ(rect(t[i].rect), rect(IRECT(311, ys[i] - 6, 335, ys[i] + 6)));
    }
    EXPECT_EQ(t[4].text, c.readout);
    EXPECT_EQ(rect(t[4].rect), "[328.5,480,376.5,494]");
  }
}

// A change of the levels alone names the bars' rows that moved and, when its text changed, the
// readout; never the scale labels. Anything else (the meter marked dirty, as a rebuild or a new
// accent does, or a change of the channel count) stands for the whole meter.
TEST_F(Meter, ALevelChangeNamesOnlyWhatMovedAndAnythingElseTheWholeMeter)
{
  IControl::ChangedParts parts;
  const auto named = [&]
  {
    const size_t n = meter->ChangedArea(parts);
    return std::vector<IRECT>(parts.begin(), parts.begin() + std::ptrdiff_t(n));
  };
  const IRECT labels(300, 378, 339, 468); // the scale labels' rectangles, up to the bars
  const IRECT readout(328.5f, 480, 376.5f, 494);
  step(1000);
  step(16, {1.f, 1.f});
  step(16); // both bars fall 0.32 dB, 0.32 points; the readout holds
  std::vector<IRECT> n = named();
  ASSERT_EQ(n.size(), 2u);
  for (const IRECT& r : n)
  {
    EXPECT_FALSE(r.Intersects(labels)) << rect(r);
    EXPECT_FALSE(r.Intersects(readout)) << rect(r);
    EXPECT_LT(r.H(), 3.f) << rect(r);
  }
  EXPECT_TRUE(n[0].Intersects(IRECT(341, 384, 351, 386))) << rect(n[0]);
  EXPECT_TRUE(n[1].Intersects(IRECT(354, 384, 364, 386))) << rect(n[1]);

  step(1000);
  step(1000);
  step(1000);              // at the floor, the holds too
  step(16, {0.5f, 0.25f}); // both bars and the readout move
  n = named();
  ASSERT_EQ(n.size(), 3u);
  EXPECT_TRUE(n[2].Intersects(readout));
  EXPECT_FALSE(n[2].Intersects(labels));

  step(16, {0.5f, 0.f}); // bar 2 falls; bar 1 and the readout hold
  EXPECT_EQ(named().size(), 1u);

  meter->SetDirty(false);
  EXPECT_TRUE(meter->IsDirty());
  EXPECT_TRUE(named().empty());
  frame();
  channels = 1;
  step(16, {0.5f, 0.f});
  EXPECT_TRUE(named().empty());
  channels = 2;
  step(16, {0.5f, 0.5f});
  EXPECT_TRUE(named().empty());
}

} // namespace
} // namespace stream_panel::test
