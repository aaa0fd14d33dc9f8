// Renders the status lines, dropout counters, feed-name panel, meters, pills, segments, note and
// shade in their main states on a small piece of the page and compares each picture with the
// stored one: long status lines at every scale, the rest at 1 only. Set ORVANE_UPDATE_PICTURES=1
// to store new ones; the renderings at 0.75 and 2 that are not stored are written to the build
// folder for looking at.
#include "orvane/panel/DropoutsControl.h"
#include "orvane/panel/FeedMeterControl.h"
#include "orvane/panel/FeedNameControl.h"
#include "orvane/panel/NoteControl.h"
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/PillToggleControl.h"
#include "orvane/panel/SegmentControl.h"
#include "orvane/panel/ShadeControl.h"
#include "orvane/panel/StateLineControl.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IPanelControl.h"
#include "tests/orvane/panel/PanelSurface.h"
#include "tests/platform/igraphics/Picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace stream_panel::test
{
namespace
{

const std::string kPicture = std::string(ORVANE_TEST_DIR) + "/stream-panel-gallery.png";
constexpr int kWidth = 520;
constexpr int kHeight = 336;
constexpr float kStoredScale = 1.f;

const IColor kPage(255, 10, 10, 10);
const IColor kWhite(255, 250, 250, 250);
const IColor kAccent(255, 21, 232, 121);

// Four pills on two switch parameters (off and on), two list parameters for the segments.
class Delegate : public iplug::igraphics::IGEditorDelegate
{
public:
  enum
  {
    kOff,
    kOn,
    kMode,
    kCodec,
    kParams
  };
  Delegate()
      : IGEditorDelegate(kParams)
  {
    GetParam(kOff)->InitBool("Off", false);
    GetParam(kOn)->InitBool("On", true);
    GetParam(kMode)->InitEnum("SRT mode", 1, {"Caller", "Listener"});
    GetParam(kCodec)->InitEnum("SRT codec", 0, {"AAC", "PCM"});
  }
};

float linear(float db)
{
  return std::pow(10.f, db / 20.f);
}

void buildGallery(IGraphics& g, ManualClock& time)
{
  const IText d = style(12.5f, kWhite);
  const IText e = style(12.5f, kPanelDim);
  const IText c = style(10.5f, kPanelDim);
  g.AttachPanelBackground(kPage);
  g.AttachControl(
      new iplug::igraphics::IPanelControl(IRECT(4, 4, kWidth - 4, kHeight - 4), kPanelCard));

  const StateLine lines[] = {
      {StateLine::kLive, "Sending", "2 receivers"},
      {StateLine::kWaiting, "Waiting for a receiver", "on port 9000"},
      {StateLine::kError, "Cannot find a-very-long-host-name.in-the-studio.example.local.",
       "trying again"},
      {StateLine::kOff, "Off", "Orvane is bypassed"},
  };
  for (int i = 0; i < 4; ++i)
    g.AttachControl(new StateLineControl(
        IRECT(14, 14 + 24.f * i, 352, 34 + 24.f * i), d, e, kAccent,
        [line = lines[i]] { return line; }, time.clock()));
  for (const unsigned count : {0u, 12u})
  {
    const float y = count ? 138.f : 114.f;
    g.AttachControl(new DropoutsControl(
        IRECT(14, y, 352, y + 20), c, style(14, kWhite), style(10.5f, kWhite, EAlign::Center),
        [count] { return count; }, [] {}));
  }
  g.AttachControl(new FeedNameControl(
      IRECT(14, 166, 352, 284), c, style(12, IColor(219, 250, 250, 250)), style(11, kPanelDim),
      []
      {
        return FeedName{"Orvane 2", "The host gives no track name, so the feed is called Orvane.",
                        "Another program on this computer already sends \"Orvane\", so this one "
                        "is numbered. Give the track a name of its own.",
                        false};
      }));
  const IText segment = style(11, kWhite, EAlign::Center);
  g.AttachControl(new SegmentControl(IRECT(14, 294, 180, 320), Delegate::kMode,
                                     {"CALLER", "LISTENER"}, {74, 86}, segment, kAccent,
                                     kPanelOffGrey, kPanelDim));
  g.AttachControl(new SegmentControl(IRECT(196, 294, 350, 320), Delegate::kCodec, {"AAC", "PCM"},
                                     {74, 74}, segment, kAccent, kPanelOffGrey, kPanelDim));

  const IText pill = style(10, kWhite, EAlign::Center);
  const struct
  {
    int param;
    const char* off;
    const char* on;
    bool inverted;
  } pills[] = {{Delegate::kOff, "OFF", "SENDING", false},
               {Delegate::kOn, "OFF", "SENDING", false},
               {Delegate::kOff, "ACTIVE", "BYPASSED", true},
               {Delegate::kOn, "ACTIVE", "BYPASSED", true}};
  for (int i = 0; i < 4; ++i)
    g.AttachControl(new PillToggleControl(
        IRECT(392, 14 + 30.f * i, 488, 38 + 30.f * i), pills[i].param, pills[i].off, pills[i].on,
        pills[i].inverted ? style(11, kWhite, EAlign::Center) : pill, 1.f, kAccent,
        pills[i].inverted));
  // A stereo meter whose peak (-6 dB) is held above the falling bar, and a mono one at -20 dB.
  const struct
  {
    float left;
    FeedMeterControl::Peaks peaks;
  } meters[] = {{368, {{linear(-6), linear(-9)}, 2}}, {436, {{linear(-20), 0.f}, 1}}};
  for (const auto& m : meters)
  {
    auto peaks = std::make_shared<FeedMeterControl::Peaks>(m.peaks);
    g.AttachControl(new FeedMeterControl(
        IRECT(m.left, 136, m.left + 72, 262), IRECT(m.left + 41, 144, m.left + 64, 234), kAccent,
        style(9, IColor(77, 250, 250, 250), EAlign::Far), style(10.5f, kWhite, EAlign::Center),
        [peaks]
        {
          const FeedMeterControl::Peaks now = *peaks;
          peaks->first = {0.f, 0.f};
          return now;
        },
        time.clock()));
  }
  g.AttachControl(new NoteControl(
      IRECT(380, 270, 500, 322), style(11, kPanelDim),
      [] {
        return std::string("PCM, 24-bit, resampled from 44.1 kHz to 48 kHz. About 2.9 Mbit/s.");
      }));
  // The last status line lies under a shade, as an output that is off.
  g.AttachControl(new ShadeControl(IRECT(4, 84, 356, 108), [] { return true; }));
}

TEST(StreamPanelGallery, ControlsInTheirMainStatesAsStored)
{
  Delegate delegate;
  const std::string actualPath =
      std::string(ORVANE_BINARY_DIR) + "/stream-panel-gallery-actual.png";
  for (const float scale : {0.75f, 1.f, 2.f})
  {
    ManualClock time;
    RecordingGraphics g(delegate, kWidth, kHeight, 60, scale);
    g.AddResourcePath(kFontDir);
    g.AddResourcePath(kFontDir + "/RobotoTTF");
    ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    g.EnableMouseOver(true);
    buildGallery(g, time);
    g.OnFrame();
    time.advanceMs(400); // the bars fall 8 dB; the holds stay; the waiting dot is still on
    g.OnFrame();
    g.OnMouseOver(162, 148, IMouseMod()); // over the second counter's Reset button
    g.OnFrame();

    if (scale == kStoredScale)
      iplug::igraphics::test::expectStoredPicture(g, actualPath, kPicture);
    else
      ASSERT_TRUE(g.WritePNG(std::string(ORVANE_BINARY_DIR) + "/stream-panel-gallery-actual-" +
                             std::to_string(int(scale * 100)) + ".png"));
  }
}

// The feed-name panel at the page's size with the missing runtime's text: the path goes on over
// the lines it needs and the whole text is read, at every scale.
TEST(StreamPanelGallery, AMissingRuntimeInTheFeedPanelAsStored)
{
  Delegate delegate;
  const IRECT panel(14, 14, 352, 176);
  for (const float scale : {0.75f, 1.f, 2.f})
  {
    RecordingGraphics g(delegate, 366, 190, 60, scale);
    g.AddResourcePath(kFontDir);
    g.AddResourcePath(kFontDir + "/RobotoTTF");
    ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachPanelBackground(kPanelCard);
    g.AttachControl(new FeedNameControl(panel, style(10.5f, kPanelDim),
                                        style(12, IColor(219, 250, 250, 250)), style(11, kPanelDim),
                                        [] {
                                          return FeedName{"Orvane", kMissingRuntimeText, "", true};
                                        }));
    g.OnFrame();
    const std::string actual = std::string(ORVANE_BINARY_DIR) + "/feed-problem-actual-" +
                               std::to_string(int(scale * 100)) + ".png";
    if (scale == kStoredScale)
      iplug::igraphics::test::expectStoredPicture(
          g, actual, std::string(ORVANE_TEST_DIR) + "/feed-problem.png");
    else
      ASSERT_TRUE(g.WritePNG(actual));
  }
}

// Status lines at the SRT column's width, stored at 0.75, 1 and 2: the two problems are cut in
// their main texts, which end in the ellipsis, and "trying again" is read whole after each; the
// lines that fit are drawn whole below them.
TEST(StreamPanelGallery, LongStatusLinesAsStored)
{
  Delegate delegate;
  constexpr float kColumnWidth = 456; // the SRT column's status line on the page
  const StateLine lines[] = {
      {StateLine::kError,
       "Cannot listen on port 25201 (Connection setup failure: unable to create/configure SRT "
       "socket: Address already in use).",
       "trying again"},
      {StateLine::kError,
       "Cannot find \xC3\xBC"
       "bertragungswagen-s\xC3\xBC"
       "d.tonstudio-z\xC3\xBC"
       "rich.example.local.",
       "trying again"},
      {StateLine::kLive, "Sending to [2001:db8:85a3:1234:5678:8a2e:370:7334]:50123",
       "it called in"},
      {StateLine::kWaiting, "Waiting for a receiver", "on port 9000"},
  };
  for (const float scale : {0.75f, 1.f, 2.f})
  {
    ManualClock time;
    RecordingGraphics g(delegate, int(kColumnWidth) + 28, 116, 60, scale);
    g.AddResourcePath(kFontDir);
    g.AddResourcePath(kFontDir + "/RobotoTTF");
    ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachPanelBackground(kPanelCard);
    for (int i = 0; i < 4; ++i)
      g.AttachControl(new StateLineControl(
          IRECT(14, 14 + 22.f * i, 14 + kColumnWidth, 34 + 22.f * i), style(12.5f, kWhite),
          style(12.5f, kPanelDim), kAccent, [line = lines[i]] { return line; }, time.clock()));
    g.OnFrame();
    const std::string percent = std::to_string(int(scale * 100));
    iplug::igraphics::test::expectStoredPicture(
        g, std::string(ORVANE_BINARY_DIR) + "/long-status-actual-" + percent + ".png",
        std::string(ORVANE_TEST_DIR) + "/long-status-" + percent + ".png");
  }
}

} // namespace
} // namespace stream_panel::test
