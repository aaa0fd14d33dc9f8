// Renders a small page of our own that uses every drawing primitive, text alignment and the SVG
// path, and compares it with the stored picture. Set ORVANE_UPDATE_PICTURES=1 to store a new one.
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "tests/platform/igraphics/Picture.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace iplug::igraphics
{
namespace
{

const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted";
// The stored picture lives in the test folder; tests write only the actual picture, into the build
// folder.
const std::string kPicture = std::string(ORVANE_TEST_DIR) + "/testpage.png";
constexpr int kWidth = 240;
constexpr int kHeight = 160;
// Pixels per design point, so the written PNG is 480 by 320.
constexpr float kScale = 2.f;

// A control covering the whole page, so a full draw of it fills every pixel.
class TestPage : public IControl
{
public:
  explicit TestPage(const ISVG& svg)
      : IControl(IRECT(0, 0, kWidth, kHeight))
      , mSVG(svg)
  {
  }

  // Later calls paint over earlier ones, so the background fill must come first.
  void Draw(IGraphics& g) override
  {
    const IColor white(255, 250, 250, 250);
    const IColor accent(255, 21, 232, 121);
    const IColor red(255, 233, 21, 90);
    const IColor blue(255, 0, 184, 255);
    g.FillRect(IColor(255, 10, 10, 10), mRECT);
    g.FillRect(red, IRECT(8, 8, 38, 28));
    g.DrawRect(white, IRECT(44, 8, 74, 28), nullptr, 2.f);
    g.FillRoundRect(accent, IRECT(80, 8, 120, 28), 6.f);
    g.DrawRoundRect(white, IRECT(126, 8, 166, 28), 10.f);
    g.FillEllipse(blue, IRECT(172, 8, 202, 28));
    g.DrawEllipse(white, IRECT(208, 8, 232, 28));
    g.FillCircle(accent, 20, 46, 10);
    g.DrawCircle(white, 48, 46, 10, nullptr, 1.5f);
    // A faint full arc drawn first; the accent arc from -135 to 20 then lies over it.
    g.DrawArc(IColor(36, 250, 250, 250), 80, 46, 11, -135, 135, nullptr, 2.f);
    g.DrawArc(accent, 80, 46, 11, -135, 20, nullptr, 2.f);
    g.FillArc(red, 110, 46, 11, 0, 90);
    // Starts at the arc's centre and points at 20 degrees, where the accent arc ends.
    g.DrawRadialLine(white, 80, 46, 20, 2, 9, nullptr, 2.f);
    g.DrawLine(white, 130, 36, 160, 56);
    g.FillTriangle(blue, 170, 56, 200, 36, 200, 56);
    g.DrawTriangle(white, 206, 56, 232, 36, 232, 56);
    const IBlend half(EBlend::Default, 0.5f);
    // The two half-weight rectangles overlap where x is 40 to 60 and y is 70 to 76, which shows
    // how blends stack.
    g.FillRect(white, IRECT(8, 64, 60, 76), &half);
    g.FillRect(red, IRECT(40, 70, 90, 82), &half);
    const IRECT box(8, 90, 232, 110);
    // All three texts share this box, so each alignment ends up in a different corner or the
    // middle.
    g.DrawRect(IColor(56, 250, 250, 250), box);
    g.DrawText(IText(12, white, "Roboto-Regular", EAlign::Near, EVAlign::Top), "Near top", box);
    g.DrawText(IText(12, accent, "Roboto-Regular", EAlign::Center, EVAlign::Middle), "Centre", box);
    g.DrawText(IText(12, white, "RobotoCondensed-Bold", EAlign::Far, EVAlign::Bottom), "FAR BOTTOM",
               box);
    g.DrawText(IText(11, white, "Roboto-Regular", EAlign::Near),
               "\xC2\xB7 \xE2\x80\xA2 \xE2\x88\x92 6.0", IRECT(8, 114, 120, 130));
    g.DrawSVG(mSVG, IRECT(120, 132, 230, 154));
  }

private:
  ISVG mSVG;
};

TEST(TestPage, RendersEveryPrimitiveAsStored)
{
  test::TestDelegate delegate;
  // A scale of 2 doubles every design point in pixels.
  IGraphics g(delegate, kWidth, kHeight, 60, kScale);
  // Both the font folder and its RobotoTTF subfolder are added, and the test folder is added for
  // the SVG.
  g.AddResourcePath(kFontDir);
  g.AddResourcePath(kFontDir + "/RobotoTTF");
  g.AddResourcePath(ORVANE_TEST_DIR);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  // Loading the same name twice still succeeds.
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf")); // again: harmless
  ASSERT_TRUE(g.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf"));
  EXPECT_FALSE(g.LoadFont("Missing", "no-such-font.ttf"));
  const ISVG svg = g.LoadSVG("orvane-lockup.svg");
  ASSERT_TRUE(svg.IsValid());
  // 110 by 22 matches the rectangle the page draws the SVG into, IRECT(120, 132, 230, 154).
  EXPECT_EQ(svg.W(), 110.f);
  EXPECT_EQ(svg.H(), 22.f);
  EXPECT_FALSE(g.LoadSVG("missing.svg").IsValid());
  g.AttachControl(new TestPage(svg));

  const std::string out = std::string(ORVANE_BINARY_DIR) + "/testpage-actual.png";
  // With tolerance 40 per channel and one pixel in 200, at most 480 × 320 / 200 = 768 pixels may
  // differ.
  test::expectStoredPicture(g, out, kPicture);
  // Writing the PNG must leave no ".partial" file next to the output.
  EXPECT_FALSE(std::filesystem::exists(out + ".partial"));

  // Exact colours inside solid shapes (pixels are at twice the design points).
  const test::Picture actual(out);
  ASSERT_EQ(actual.width(), int(kWidth * kScale));
  ASSERT_EQ(actual.height(), int(kHeight * kScale));
  // The page's red and accent colours written as 0xAARRGGBB. At full alpha, premultiplying leaves
  // them unchanged, so an exact match is possible.
  constexpr uint32_t kRed = 0xFFE9155A;
  constexpr uint32_t kAccent = 0xFF15E879;
  // Pixel (46, 36) is design point (23, 18), inside the red rectangle from (8, 8) to (38, 28).
  EXPECT_EQ(actual.at(46, 36), kRed);        // filled rect
  EXPECT_EQ(actual.at(200, 36), kAccent);    // rounded rect
  // Pixel (40, 92) is design point (20, 46), the centre of the filled circle.
  EXPECT_EQ(actual.at(40, 92), kAccent);     // circle
  // 0x0A0A0A is the colour of the page background fill.
  EXPECT_EQ(actual.at(118, 74), 0xFF0A0A0A); // inside the stroked rect
}

} // namespace
} // namespace iplug::igraphics
