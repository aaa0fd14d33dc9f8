#include "orvane/panel/CornerScaleControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/platform/igraphics/RecordingGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using iplug::igraphics::ECursor;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::ScriptedResponder;
using iplug::igraphics::test::RecordingGraphics;
using iplug::igraphics::test::TestDelegate;

const IRECT kCorner(866, 548, 878, 560);

class CornerScale : public ::testing::Test
{
protected:
  CornerScale()
      : g(delegate, 880, 562)
  {
    g.SetPlatform(&responder);
    g.EnableMouseOver(true);
    corner = static_cast<CornerScaleControl*>(g.AttachControl(new CornerScaleControl(kCorner)));
  }

  // The pointer as the window reports it: window points, turned into design points at the
  // scale of the moment.
  void press(float wx, float wy)
  {
    g.OnMouseDown(wx / g.GetDrawScale(), wy / g.GetDrawScale(), IMouseMod(true));
  }
  void move(float wx, float wy)
  {
    g.OnMouseDrag(wx / g.GetDrawScale(), wy / g.GetDrawScale(), IMouseMod(true));
  }
  void release(float wx, float wy)
  {
    g.OnMouseUp(wx / g.GetDrawScale(), wy / g.GetDrawScale(), IMouseMod(true));
  }
  void startAt(float scale)
  {
    g.Resize(880, 562, scale, true);
    responder = ScriptedResponder();
  }

  TestDelegate delegate;
  ScriptedResponder responder;
  RecordingGraphics g;
  CornerScaleControl* corner;
};

// Drags from a press on the corner, in window points, in a number of equal steps. Only the larger
// of each step's two moves counts, the scale follows the window width and stops at 0.75 and 2,
// and a drag that leaves the clamped scale as it was resizes nothing.
TEST_F(CornerScale, DragScalesThePageWithinItsLimits)
{
  const struct
  {
    const char* name;
    float start;
    float dX, dY;
    int steps;
    float scale;
    bool resizes;
  } cases[] = {
      {"220 right", 1.f, 220, 0, 1, 1.25f, true},
      {"220 right in small steps", 1.f, 220, 0, 22, 1.25f, true},
      {"220 down", 1.f, 0, 220, 4, 1.25f, true},
      {"right and a little up", 1.f, 110, -30, 2, 1.125f, true},
      {"far right", 1.f, 5000, 0, 10, 2.f, true},
      {"far down", 1.f, 0, 5000, 1, 2.f, true},
      {"far up and left", 1.f, -3000, -3000, 10, 0.75f, true},
      {"up and left", 1.5f, -220, -220, 5, 1.25f, true},
      {"straight left", 1.f, -300, 0, 3, 1.f, false},
      {"straight up", 1.5f, 0, -300, 3, 1.5f, false},
      {"further right at the largest", 2.f, 400, 0, 4, 2.f, false},
      {"further up and left at the smallest", 0.75f, -100, -100, 2, 0.75f, false},
  };
  for (const auto& c : cases)
  {
    startAt(c.start);
    const float x = 872 * c.start;
    const float y = 554 * c.start;
    press(x, y);
    for (int i = 1; i <= c.steps; ++i)
      move(x + c.dX * float(i) / float(c.steps), y + c.dY * float(i) / float(c.steps));
    release(x + c.dX, y + c.dY);
    EXPECT_NEAR(g.GetDrawScale(), c.scale, 1e-5) << c.name;
    EXPECT_EQ(g.Width(), 880) << c.name;
    EXPECT_EQ(g.Height(), 562) << c.name;
    EXPECT_EQ(!responder.windowSizes().empty(), c.resizes) << c.name;
    if (c.resizes)
    {
      EXPECT_NEAR(responder.windowSizes().back().first, 880 * c.scale, 1.0) << c.name;
    }
  }
}

TEST_F(CornerScale, DoubleClickReturnsToTheDesignSize)
{
  for (const float start : {2.f, 0.75f, 1.f})
  {
    startAt(start);
    g.OnMouseDblClick(870, 552, IMouseMod(true));
    g.OnMouseUp(870, 552, IMouseMod(true));
    EXPECT_EQ(g.GetDrawScale(), 1.f) << start;
  }
  EXPECT_TRUE(delegate.events.empty());
}

TEST_F(CornerScale, PressesOnTheEdges)
{
  const struct
  {
    float x, y;
    bool hits;
  } cases[] = {
      {866, 548, true},  {877.9f, 559.9f, true}, {878, 554, false},
      {872, 560, false}, {865.9f, 554, false},
  };
  for (const auto& c : cases)
  {
    g.OnMouseDown(c.x, c.y, IMouseMod(true));
    EXPECT_EQ(g.GetMouseCapture() == corner, c.hits) << c.x << "," << c.y;
    g.OnMouseUp(c.x, c.y, IMouseMod(true));
  }
}

// Over the corner the pointer is the diagonal resize cursor, set once however often the pointer
// moves; leaving puts back whatever cursor was there, even if it was not the arrow.
TEST_F(CornerScale, HoverSwapsTheCursorAndPutsItBack)
{
  g.SetMouseCursor(ECursor::IBEAM);
  g.OnMouseOver(870, 552, IMouseMod());
  g.OnMouseOver(872, 555, IMouseMod());
  EXPECT_EQ(g.GetMouseCursor(), ECursor::SIZENWSE);
  g.OnMouseOver(500, 300, IMouseMod());
  EXPECT_EQ(g.GetMouseCursor(), ECursor::IBEAM);
  EXPECT_EQ(responder.cursors(),
            (std::vector<ECursor>{ECursor::IBEAM, ECursor::SIZENWSE, ECursor::IBEAM}));
  g.OnMouseOver(870, 552, IMouseMod());
  g.OnMouseOut(); // the pointer leaves the window
  EXPECT_EQ(g.GetMouseCursor(), ECursor::IBEAM);
}

// A page rebuild or the editor's closing while the pointer is over the corner must not leave the
// resize cursor behind for the rest of the page.
TEST(CornerScaleRemoval, PutsTheCursorBack)
{
  for (const bool closeEditor : {false, true})
  {
    TestDelegate delegate;
    ScriptedResponder responder;
    auto g = std::make_unique<RecordingGraphics>(delegate, 880, 562);
    g->SetPlatform(&responder);
    g->EnableMouseOver(true);
    g->AttachControl(new CornerScaleControl(kCorner));
    g->OnMouseOver(870, 552, IMouseMod());
    ASSERT_EQ(g->GetMouseCursor(), ECursor::SIZENWSE);
    if (closeEditor)
      g.reset();
    else
    {
      g->RemoveAllControls();
      g->AttachControl(new CornerScaleControl(kCorner));
      g->OnMouseOver(871, 553, IMouseMod());
      g->OnFrame(); // the removed corner is destroyed here
      g->OnMouseOver(400, 300, IMouseMod());
      EXPECT_EQ(g->GetMouseCursor(), ECursor::ARROW);
    }
    EXPECT_EQ(responder.cursors().back(), ECursor::ARROW) << closeEditor;
  }
}

TEST_F(CornerScale, DrawsTheLowerRightHalfBrighterUnderThePointer)
{
  const std::string points = " 866,560 878,548 878,560";
  EXPECT_EQ(g.record([&] { corner->Draw(g); }),
            std::vector<std::string>{"FillTriangle (36,250,250,250)" + points});
  g.OnMouseOver(870, 559, IMouseMod());
  EXPECT_EQ(g.record([&] { corner->Draw(g); }),
            std::vector<std::string>{"FillTriangle (90,250,250,250)" + points});
}

} // namespace
