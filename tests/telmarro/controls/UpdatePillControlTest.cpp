// The update pill on a headless surface, fed by an update check through its fetch hook.
#include "telmarro/controls/UpdatePillControl.h"

#include "platform/igraphics/IControl.h"
#include "tests/platform/igraphics/Picture.h"
#include "tests/telmarro/controls/PillFixture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using iplug::igraphics::ECursor;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using telmarro::testing::feedOffering;
using telmarro::testing::kPillBounds;
using telmarro::testing::kPillStyle;
using telmarro::testing::PillFixture;

constexpr const char* kMakerPage = "https://telmarro.example/orvane";
constexpr uint32_t kFillPixel = 0xFFFC785C;
constexpr uint32_t kHoverFillPixel = 0xFFFD927C;

// A control under the pill that counts the clicks reaching it.
class Beneath : public IControl
{
public:
  explicit Beneath(const IRECT& r)
      : IControl(r)
  {
  }
  void Draw(IGraphics&) override {}
  void OnMouseDown(float, float, const IMouseMod&) override { ++clicks; }
  int clicks = 0;
};

struct MenuItems
{
  std::vector<std::string> texts;
  std::vector<int> flags;
  friend bool operator==(const MenuItems&, const MenuItems&) = default;
};

MenuItems updateItems(const telmarro::controls::UpdatePillControl& pill)
{
  IPopupMenu menu;
  pill.addMenuItems(menu);
  MenuItems items;
  for (int i = 0; i < menu.NItems(); ++i)
  {
    items.texts.emplace_back(menu.GetItemText(i));
    items.flags.push_back(menu.GetItem(i)->GetFlags());
  }
  return items;
}

const MenuItems kItemsEnabled{{"Check for updates", ""}, {4, 8}};
const MenuItems kItemsDisabled{{"Check for updates", ""}, {0, 8}};

// The pixel at a point in design points, after drawing the page.
uint32_t pixelAt(IGraphics& g, float x, float y)
{
  g.DrawAll();
  cairo_surface_t* surface = g.Surface();
  cairo_surface_flush(surface);
  const float s = g.GetDrawScale() * g.GetPlatformWindowScale();
  const unsigned char* row =
      cairo_image_surface_get_data(surface) + int(y * s) * cairo_image_surface_get_stride(surface);
  uint32_t v;
  std::memcpy(&v, row + 4 * int(x * s), sizeof v);
  return v;
}

class UpdatePill : public PillFixture
{
protected:
  void click(float x, float y, bool right = false)
  {
    g.OnMouseDown(x, y, IMouseMod(!right, right));
    g.OnMouseUp(x, y, IMouseMod(!right, right));
  }
  // The pill over a control that fills its bounds, after one frame.
  void attachOverBeneath()
  {
    beneath = new Beneath(kPillBounds);
    g.AttachControl(beneath);
    attach();
    g.OnFrame();
  }
  // A notice of 0.5.0 shown over a control beneath; the visible pill.
  IRECT showNotice()
  {
    offer(feedOffering("0.5.0"));
    attachOverBeneath();
    return pill->visiblePill();
  }

  Beneath* beneath = nullptr;
};

TEST_F(UpdatePill, WithoutANoticeNothingIsShownAndClicksPassThrough)
{
  attachOverBeneath();
  EXPECT_TRUE(pill->visiblePill().Empty());
  EXPECT_TRUE(moves.empty());
  for (float x = kPillBounds.L; x < kPillBounds.R; x += 8)
    EXPECT_FALSE(pill->IsHit(x, kPillBounds.MH())) << x;
  click(kPillBounds.R - 1, kPillBounds.MH());
  EXPECT_EQ(beneath->clicks, 1);
  EXPECT_TRUE(responder.openedUrls().empty());
  EXPECT_EQ(updateItems(*pill), kItemsEnabled);
}

// The check's notice as it changes over time, and the pill each frame shows: right-aligned in its
// bounds, the label's width plus a third of the height on each side.
TEST_F(UpdatePill, ThePillFollowsTheNoticeFrameByFrame)
{
  attach();
  g.OnFrame();
  const struct
  {
    std::string feedVersion;
    std::string label; // empty: no pill
  } steps[] = {
      {"0.5.0", "0.5.0 AVAILABLE"},
      {"00.6.0", "00.6.0 AVAILABLE"}, // the feed's own text
      {"0.4.2", ""},                  // not newer
      {"0.4.10", "0.4.10 AVAILABLE"},
  };
  for (const auto& step : steps)
  {
    const size_t movesBefore = moves.size();
    offer(feedOffering(step.feedVersion));
    EXPECT_TRUE(g.OnFrame()) << step.feedVersion;
    EXPECT_EQ(pill->labelText(), step.label);
    ASSERT_EQ(moves.size(), movesBefore + 1) << step.feedVersion;
    EXPECT_EQ(moves.back(), pill->visiblePill());
    if (step.label.empty())
    {
      EXPECT_TRUE(pill->visiblePill().Empty());
      EXPECT_TRUE(pill->pageUrl().empty());
      continue;
    }
    const float width = labelWidth(step.label) + 20.f;
    EXPECT_GT(width, 60.f) << "the font was not found";
    EXPECT_EQ(pill->visiblePill(),
              IRECT(kPillBounds.R - width, kPillBounds.T, kPillBounds.R, kPillBounds.B));
    EXPECT_EQ(pill->pageUrl(), kMakerPage);
  }
  // A frame without a change of the check reports nothing new.
  const size_t movesBefore = moves.size();
  g.OnFrame();
  EXPECT_EQ(moves.size(), movesBefore);
}

TEST_F(UpdatePill, ALabelTooWideForTheBoundsFillsThem)
{
  offer(feedOffering("0.5.0"));
  attach();
  pill->SetText(kPillStyle.WithSize(40));
  EXPECT_EQ(pill->visiblePill(), kPillBounds);
  EXPECT_EQ(moves.back(), kPillBounds);
  pill->SetText(kPillStyle);
  EXPECT_LT(pill->visiblePill().W(), kPillBounds.W());
  EXPECT_EQ(moves.back(), pill->visiblePill());
}

TEST_F(UpdatePill, APageLaidOutAgainShowsThePillOnItsFirstFrame)
{
  const IRECT shown = showNotice();
  g.RemoveAllControls();
  moves.clear();
  attach();
  EXPECT_TRUE(g.OnFrame());
  EXPECT_EQ(pill->visiblePill(), shown);
  EXPECT_EQ(moves, std::vector<IRECT>{shown});
}

TEST_F(UpdatePill, HoveringSwitchesCursorAndColourOnEnteringAndLeaving)
{
  const IRECT shown = showNotice();
  const float inFill = shown.L + 3; // left of the label, inside the rounded corners
  EXPECT_EQ(pixelAt(g, inFill, shown.MH()), kFillPixel);

  g.OnMouseOver(shown.MW(), shown.MH(), {});
  EXPECT_TRUE(pill->isHovered());
  EXPECT_EQ(responder.cursors(), std::vector<ECursor>{ECursor::HAND});
  EXPECT_EQ(pixelAt(g, inFill, shown.MH()), kHoverFillPixel);
  g.OnMouseOver(shown.L + 1, shown.T + 1, {});
  EXPECT_EQ(responder.cursors(), std::vector<ECursor>{ECursor::HAND});

  g.OnMouseOver(shown.L - 5, shown.MH(), {}); // inside the bounds, beside the pill
  EXPECT_FALSE(pill->isHovered());
  EXPECT_EQ(g.GetMouseOverControl(), beneath);
  EXPECT_EQ(responder.cursors(), (std::vector<ECursor>{ECursor::HAND, ECursor::ARROW}));
  EXPECT_EQ(pixelAt(g, inFill, shown.MH()), kFillPixel);
}

TEST_F(UpdatePill, AClickOnThePillOpensTheMakersPageAndBesideItGoesBelow)
{
  const IRECT shown = showNotice();

  click(shown.L - 1, shown.MH());
  EXPECT_EQ(beneath->clicks, 1);
  EXPECT_TRUE(responder.openedUrls().empty());
  click(shown.MW(), shown.MH());
  click(shown.L, shown.T, true); // any button
  EXPECT_EQ(beneath->clicks, 1);
  EXPECT_EQ(responder.openedUrls(), (std::vector<std::string>{kMakerPage, kMakerPage}));
}

// A notice put into the check by anything but the feed reader still opens nothing but a page on
// the maker's https site; a notice with any other address shows no pill at all.
TEST_F(UpdatePill, OnlyAPageOnTheMakersSiteIsOffered)
{
  attach();
  const struct
  {
    const char* url;
    bool shown;
  } cases[] = {
      {"https://telmarro.example/orvane", true},
      {"https://telmarro.example/", true},
      {"http://telmarro.example/orvane", false},
      {"https://telmarro.example", false},
      {"https://telmarro.example.evil.test/orvane", false},
      {"https://telmarro.example@evil.test/orvane", false},
      {"https://telmarro.example:8443/orvane", false},
      {"https://evil.test/orvane", false},
      {"https://telmarro.example/a b", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases)
  {
    {
      std::lock_guard lock(check->mutex);
      check->notice = telmarro::updates::Notice{"0.5.0", c.url};
      ++check->generation;
    }
    g.OnFrame();
    EXPECT_EQ(pill->visiblePill().Empty(), !c.shown) << c.url;
    const size_t opened = responder.openedUrls().size();
    click(kPillBounds.R - 2, kPillBounds.MH());
    ASSERT_EQ(responder.openedUrls().size(), opened + (c.shown ? 1 : 0)) << c.url;
    if (c.shown)
    {
      EXPECT_EQ(responder.openedUrls().back(), c.url);
    }
  }
}

TEST_F(UpdatePill, TheMenuItemSwitchesTheCheckOffAndOnWithoutAFetch)
{
  const IRECT shown = showNotice();
  ASSERT_FALSE(shown.Empty());
  const auto offFile = harness.dir.path() / "updates-off";

  pill->chooseMenuItem(1); // the separator: nothing
  EXPECT_FALSE(std::filesystem::exists(offFile));
  EXPECT_EQ(updateItems(*pill), kItemsEnabled);

  pill->chooseMenuItem(0);
  EXPECT_TRUE(std::filesystem::exists(offFile));
  EXPECT_TRUE(g.OnFrame());
  EXPECT_TRUE(pill->visiblePill().Empty());
  EXPECT_TRUE(moves.back().Empty());
  EXPECT_FALSE(pill->IsHit(shown.MW(), shown.MH()));
  EXPECT_EQ(updateItems(*pill), kItemsDisabled);

  pill->chooseMenuItem(0);
  EXPECT_FALSE(std::filesystem::exists(offFile));
  EXPECT_TRUE(g.OnFrame());
  EXPECT_EQ(pill->visiblePill(), shown);
  EXPECT_EQ(moves.back(), shown);
  EXPECT_EQ(updateItems(*pill), kItemsEnabled);
  EXPECT_EQ(harness.fetches, 1);
}

// The pill as drawn in a strip of the header, at two scales, against the stored pictures.
class UpdatePillPicture : public PillFixture, public ::testing::WithParamInterface<float>
{
protected:
  static constexpr int kWidth = 180;
  static constexpr int kHeight = 40;
  UpdatePillPicture()
      : PillFixture(kWidth, kHeight, GetParam())
  {
  }
};

TEST_P(UpdatePillPicture, LooksAsStored)
{
  const float scale = GetParam();
  g.AttachPanelBackground({IColor(255, 10, 10, 10)});
  offer(feedOffering("0.5.0"));
  attach(IRECT(10, 5, 170, 35));
  g.OnFrame();
  const IRECT shown = pill->visiblePill();
  EXPECT_EQ(pixelAt(g, shown.L + 3, shown.MH()), kFillPixel);
  EXPECT_EQ(pixelAt(g, shown.L - 3, shown.MH()), 0xFF0A0A0A);
  EXPECT_EQ(pixelAt(g, shown.L + 3, shown.T + 1), 0xFF0A0A0A); // the 10 % inset

  const std::string name = "update-pill-" + std::to_string(int(scale)) + "x.png";
  ASSERT_EQ(g.WindowWidth(), int(kWidth * scale));
  iplug::igraphics::test::expectStoredPicture(g, std::string(ORVANE_BINARY_DIR) + "/" + name,
                                              std::string(ORVANE_TEST_DIR) + "/" + name);
}

INSTANTIATE_TEST_SUITE_P(Scales, UpdatePillPicture, ::testing::Values(1.f, 2.f));

} // namespace
