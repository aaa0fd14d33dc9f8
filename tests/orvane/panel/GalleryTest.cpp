// Renders the ring knob, the typed caption, the attribution line and the corner scaler in their
// main states on a small piece of the page and compares the picture with the stored one. Set
// ORVANE_UPDATE_PICTURES=1 to store a new one; the renderings at 0.75 and 1 are written to the
// build folder for looking at.
#include "orvane/panel/AttributionControl.h"
#include "orvane/panel/CornerScaleControl.h"
#include "orvane/panel/RingKnobControl.h"
#include "orvane/plugin/TypedCaptionControl.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IPanelControl.h"
#include "platform/igraphics/ITextControl.h"
#include "tests/platform/igraphics/Picture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using iplug::igraphics::COLOR_TRANSPARENT;
using iplug::igraphics::EAlign;
using iplug::igraphics::EVAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted";
const std::string kPicture = std::string(ORVANE_TEST_DIR) + "/gallery.png";
constexpr int kWidth = 420;
constexpr int kHeight = 176;
constexpr int kKnobs = 4;
constexpr float kKnobSpacing = 100.f;
constexpr float kFirstKnobX = 60.f;
constexpr float kKnobTop = 14.f;

const IColor kPage(255, 10, 10, 10);
const IColor kCard(255, 20, 20, 20);
const IColor kWhite(255, 250, 250, 250);
const IColor kDim(107, 250, 250, 250);
const IColor kAccent(255, 21, 232, 121);
const IText kLabelStyle(13, kWhite, "Roboto-Regular", EAlign::Center);
const IText kCaptionStyle(11.5f, kDim, "Roboto-Regular", EAlign::Center);
const IText kEntryStyle(11.5f, kWhite, "Roboto-Regular", EAlign::Center, EVAlign::Middle, 0.f,
                        IColor(255, 30, 30, 30), kWhite);

// Four levels in dB, shown at the bottom, the middle, the top and pressed.
class Delegate : public iplug::igraphics::IGEditorDelegate
{
public:
  Delegate()
      : IGEditorDelegate(kKnobs)
  {
    const double levels[kKnobs] = {-60.0, -24.0, 12.0, -6.5};
    for (int i = 0; i < kKnobs; ++i)
    {
      GetParam(i)->InitDouble("Level", 0.0, -60.0, 12.0, 0.1, "dB");
      GetParam(i)->Set(levels[i]);
    }
  }
};

TEST(Gallery, ControlsInTheirMainStatesAsStored)
{
  Delegate delegate;
  const std::string actualPath = std::string(ORVANE_BINARY_DIR) + "/gallery-actual.png";
  for (const float scale : {0.75f, 1.f, 2.f})
  {
    IGraphics g(delegate, kWidth, kHeight, 60, scale);
    g.AddResourcePath(kFontDir);
    g.AddResourcePath(kFontDir + "/RobotoTTF");
    ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    g.AttachPanelBackground(kPage);
    g.AttachControl(new iplug::igraphics::IPanelControl(IRECT(6, 6, kWidth - 6, 118), kCard));
    typed_value::TypedCaptionControl* captions[kKnobs] = {};
    for (int i = 0; i < kKnobs; ++i)
    {
      const float x = kFirstKnobX + kKnobSpacing * float(i);
      g.AttachControl(new RingKnobControl(IRECT(x - 30, kKnobTop, x + 30, kKnobTop + 60), i,
                                          RingKnobControl::pageStyle(kAccent)));
      const char* labels[kKnobs] = {"LEVEL", "BUFFER", "LEVEL", "BUFFER"};
      g.AttachControl(new iplug::igraphics::ITextControl(
          IRECT(x - 48, kKnobTop + 68, x + 48, kKnobTop + 84), labels[i], kLabelStyle));
      captions[i] = new typed_value::TypedCaptionControl(
          IRECT(x - 52, kKnobTop + 86, x + 52, kKnobTop + 100), i, kCaptionStyle, COLOR_TRANSPARENT,
          true, kEntryStyle);
      g.AttachControl(captions[i]);
    }
    // The third caption under the pointer; the fourth knob held down; the second caption's
    // entry open with a typed value.
    captions[2]->SetMouseIsOver(true);
    g.OnMouseDown(kFirstKnobX + 3 * kKnobSpacing, kKnobTop + 30, IMouseMod(true));
    captions[1]->OnMouseDown(0, 0, IMouseMod(true));
    ASSERT_TRUE(g.IsTextEntryOpen());
    g.GetTextEntryEditor()->type("-3,5");

    g.AttachControl(new stream_panel::AttributionControl(IRECT(0, 124, kWidth, 140)));
    g.AttachControl(new stream_panel::AttributionControl(IRECT(0, 146, kWidth, 162)))
        ->SetMouseIsOver(true);
    g.AttachControl(
        new CornerScaleControl(IRECT(kWidth - 40, kHeight - 14, kWidth - 28, kHeight - 2)));
    g.AttachControl(
         new CornerScaleControl(IRECT(kWidth - 14, kHeight - 14, kWidth - 2, kHeight - 2)))
        ->SetMouseIsOver(true);
    g.OnFrame();

    if (scale == 2.f)
      iplug::igraphics::test::expectStoredPicture(g, actualPath, kPicture);
    else
      ASSERT_TRUE(g.WritePNG(std::string(ORVANE_BINARY_DIR) + "/gallery-actual-" +
                             std::to_string(int(scale * 100)) + ".png"));
  }
}

} // namespace
