/*
 * Tests the attribution line on a RecordingGraphics page of 880 by 562 with Roboto loaded. Draw
 * calls are recorded as strings and compared exactly. The ScriptedResponder set as the platform
 * records each URL the control asks to open, so clicks can be counted per case.
 */
#include "orvane/panel/AttributionControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/platform/igraphics/RecordingGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stream_panel
{
namespace
{

using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::ScriptedResponder;
using iplug::igraphics::test::RecordingGraphics;
using iplug::igraphics::test::TestDelegate;

// The measurements and the recorded font calls depend on this font file being present.
const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
// 420 points wide, with its centre at x = (230 + 650) / 2 = 440, which the centring arithmetic
// below relies on.
const IRECT kLine(230, 527, 650, 543);

class Attribution : public ::testing::Test
{
protected:
  Attribution()
      : g(delegate, 880, 562)
  {
    // The font is loaded before the control is attached, and mouse-over is enabled so OnMouseOver
    // reaches the control.
    g.SetPlatform(&responder);
    g.EnableMouseOver(true);
    g.AddResourcePath(kFontDir);
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    // The graphics owns the control; line is a borrowed pointer that stays valid for the fixture's
    // life.
    line = static_cast<AttributionControl*>(g.AttachControl(new AttributionControl(kLine)));
  }
  float width(const char* text) const
  {
    IRECT r;
    // Measures with the control's default notice style, so the widths match what Draw lays out.
    return g.MeasureText(AttributionControl::defaultNoticeText(), text, r);
  }

  TestDelegate delegate;
  ScriptedResponder responder;
  RecordingGraphics g;
  AttributionControl* line;
};

// The sentence and the link sit centred together, 4 points apart; the link and its underline
// brighten to full white while the pointer is anywhere over the line.
TEST_F(Attribution, DrawsTheNoticeAndTheUnderlinedLinkCentred)
{
  const float wN = width(AttributionControl::kNotice);
  const float wL = width(AttributionControl::kLinkLabel);
  ASSERT_GT(wN, 100.f);
  ASSERT_GT(wL, 20.f);
  // The group of notice, gap and link is centred on 440. With wN = 200 and wL = 40, x0 = 440 - 122
  // = 318, and the link spans 522 to 562.
  const float x0 = 440 - 0.5f * (wN + 4 + wL);
  const IRECT link(x0 + wN + 4, 527, x0 + wN + 4 + wL, 543);
  const auto n = RecordingGraphics::num;
  const std::string notice = std::string("DrawText '") + AttributionControl::kNotice +
                             "' Roboto-Regular 10.5 (97,250,250,250) near " +
                             RecordingGraphics::rect(IRECT(x0, 527, 650, 543));
  for (const bool over : {false, true})
  {
    // Alpha 158 at rest and 255 under the pointer, for both the link text and its underline.
    const std::string colour = over ? "(255,250,250,250)" : "(158,250,250,250)";
    const std::vector<std::string> expected{notice,
                                            "DrawText 'ndi.video' Roboto-Regular 10.5 " + colour +
                                                " near " + RecordingGraphics::rect(link),
                                            "DrawLine " + colour + " " + n(link.L) + ",540.25 " +
                                                n(link.R) + ",540.25 th1"};
    // The pointer at (240, 530) is over the sentence, not the link, yet the link still brightens.
    // The unhovered pass runs first because nothing moves the pointer off again.
    if (over)
      g.OnMouseOver(240, 530, IMouseMod());
    EXPECT_EQ(g.record([&] { line->Draw(g); }), expected) << over;
    EXPECT_EQ(line->GetLinkRect(), link);
  }
}

// Only a left click on the link opens the vendor's page; the link's right and bottom edges, the
// sentence and a click before the first frame (nothing drawn yet) open nothing.
TEST_F(Attribution, OnlyALeftClickOnTheLinkOpensThePage)
{
  // Before any frame the link rectangle is not laid out, so this click opens nothing.
  g.OnMouseDown(600, 535, IMouseMod(true));
  g.OnMouseUp(600, 535, IMouseMod(true));
  EXPECT_TRUE(responder.openedUrls().empty());
  g.OnFrame();
  const IRECT link = line->GetLinkRect();
  // The link's left and top edges count, while its right and bottom edges and anything left of it
  // do not. A right click never opens, and a point 60 left of the line's centre lands on the
  // sentence.
  const struct
  {
    float x, y;
    IMouseMod mod;
    bool opens;
  } cases[] = {
      {link.MW(), link.MH(), IMouseMod(true), true},
      {link.L, link.T, IMouseMod(true), true},
      {link.R - 0.1f, link.B - 0.1f, IMouseMod(true), true},
      {link.R, link.MH(), IMouseMod(true), false},
      {link.MW(), link.B, IMouseMod(true), false},
      {link.L - 0.1f, link.MH(), IMouseMod(true), false},
      {link.MW(), link.MH(), IMouseMod(false, true), false},
      {kLine.MW() - 60, kLine.MH(), IMouseMod(true), false},
  };
  for (const auto& c : cases)
  {
    const size_t before = responder.openedUrls().size();
    g.OnMouseDown(c.x, c.y, c.mod);
    g.OnMouseUp(c.x, c.y, c.mod);
    EXPECT_EQ(responder.openedUrls().size(), before + (c.opens ? 1 : 0)) << c.x << "," << c.y;
  }
  ASSERT_FALSE(responder.openedUrls().empty());
  EXPECT_EQ(responder.openedUrls().back(), AttributionControl::kLinkUrl);
}

} // namespace
} // namespace stream_panel
