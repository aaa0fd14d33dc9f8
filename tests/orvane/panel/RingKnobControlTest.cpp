#include "orvane/panel/RingKnobControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/platform/igraphics/RecordingGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::test::RecordingGraphics;
using iplug::igraphics::test::TestDelegate;

const IColor kAccent(255, 21, 232, 121);
// A knob group's knob: a 55.2-point widget about (70, 424), so 220.8 points of travel (gearing 4)
// cover the whole range.
const IRECT kKnobRect(40, 394, 100, 454);
constexpr double kTravel = 55.2 * 4.0;

class RingKnob : public ::testing::Test
{
protected:
  RingKnob()
      : g(delegate, 880, 562)
  {
    g.SetPlatform(&responder);
    knob = static_cast<RingKnobControl*>(g.AttachControl(
        new RingKnobControl(kKnobRect, TestDelegate::kGain, RingKnobControl::pageStyle(kAccent))));
  }
  void setLevel(double db)
  {
    delegate.GetParam(TestDelegate::kGain)->Set(db);
    g.OnFrame();
    delegate.events.clear();
  }

  TestDelegate delegate;
  iplug::igraphics::ScriptedResponder responder;
  RecordingGraphics g;
  RingKnobControl* knob;
};

// The faint ring always spans the whole sweep, under the accent arc from the start to the value;
// the handle darkens a little while pressed.
TEST_F(RingKnob, DrawsTheRingUnderTheValueArc)
{
  const std::string ring = "DrawArc (36,250,250,250) 70,424 r26.6 -135..135 th2";
  const std::string handle = "FillEllipse (255,19,19,19) [49.4,403.4,90.6,444.6]";
  const struct
  {
    double db;
    bool pressed;
    std::string arc;
    std::string handle;
    std::string pointer;
  } cases[] = {
      {-60.0, false, "DrawArc (255,21,232,121) 70,424 r26.6 -135..-135 th2", handle,
       "DrawRadialLine (255,250,250,250) 70,424 a-135 r2.06..19.57 th2.5"},
      {-24.0, false, "DrawArc (255,21,232,121) 70,424 r26.6 -135..0 th2", handle,
       "DrawRadialLine (255,250,250,250) 70,424 a0 r2.06..19.57 th2.5"},
      {12.0, false, "DrawArc (255,21,232,121) 70,424 r26.6 -135..135 th2", handle,
       "DrawRadialLine (255,250,250,250) 70,424 a135 r2.06..19.57 th2.5"},
      {12.0, true, "DrawArc (255,21,232,121) 70,424 r26.6 -135..135 th2",
       "FillEllipse (255,34,34,34) [49.4,403.4,90.6,444.6]",
       "DrawRadialLine (255,250,250,250) 70,424 a135 r2.06..19.57 th2.5"},
  };
  for (const auto& c : cases)
  {
    setLevel(c.db);
    if (c.pressed)
      g.OnMouseDown(70, 424, IMouseMod(true));
    const std::vector<std::string> expected{"FillRect (0,0,0,0) [40,394,100,454]", ring, c.arc,
                                            c.handle, c.pointer};
    EXPECT_EQ(g.record([&] { knob->Draw(g); }), expected) << c.db;
    g.OnMouseUp(70, 424, IMouseMod(true));
  }
}

TEST_F(RingKnob, WithoutATrackNothingIsDrawnBehindTheHandle)
{
  auto* bare = new RingKnobControl(IRECT(200, 394, 260, 454), TestDelegate::kGain,
                                   RingKnobControl::pageStyle(kAccent), RingKnobControl::kRing, "",
                                   false, false, -135.f, 135.f, -135.f,
                                   iplug::igraphics::EDirection::Vertical, 4.0, 0.f);
  g.AttachControl(bare);
  for (const std::string& call : g.record([&] { bare->Draw(g); }))
    EXPECT_EQ(call.find("DrawArc"), std::string::npos) << call;
}

// Mouse gestures from the middle of the range (-24 dB), each one host gesture: vertical drags
// with the gearing, ten times finer with Shift or Ctrl, sideways moves ignored, and the wheel in
// steps of 1% (0.1% fine); the value stops at the ends.
TEST_F(RingKnob, DragFineDragAndWheel)
{
  enum Kind
  {
    Drag,
    Wheel
  };
  const struct
  {
    const char* name;
    Kind kind;
    float dX, dY;
    IMouseMod mod;
    double change;
  } cases[] = {
      {"drag up", Drag, 0, -40, IMouseMod(true), 40 / kTravel},
      {"drag down", Drag, 0, 40, IMouseMod(true), -40 / kTravel},
      {"shift drag", Drag, 0, -40, IMouseMod(true, false, true), 4 / kTravel},
      {"ctrl drag", Drag, 0, -40, IMouseMod(true, false, false, true), 4 / kTravel},
      {"sideways", Drag, 60, 0, IMouseMod(true), 0.0},
      {"far up", Drag, 0, -400, IMouseMod(true), 0.5},
      {"far down", Drag, 0, 400, IMouseMod(true), -0.5},
      {"wheel", Wheel, 0, 1, IMouseMod(), 0.01},
      {"wheel back", Wheel, 0, -3, IMouseMod(), -0.03},
      {"fine wheel", Wheel, 0, 1, IMouseMod(false, false, true), 0.001},
  };
  for (const auto& c : cases)
  {
    setLevel(-24.0);
    if (c.kind == Drag)
    {
      g.OnMouseDown(70, 424, c.mod);
      g.OnMouseDrag(70 + 0.5f * c.dX, 424 + 0.5f * c.dY, c.mod);
      g.OnMouseDrag(70 + c.dX, 424 + c.dY, c.mod);
      g.OnMouseUp(70 + c.dX, 424 + c.dY, c.mod);
    }
    else
      g.OnMouseWheel(70, 424, c.mod, c.dY);
    EXPECT_NEAR(knob->GetValue(), 0.5 + c.change, 1e-6) << c.name;
    EXPECT_NEAR(delegate.GetParam(TestDelegate::kGain)->GetNormalized(), knob->GetValue(), 0.002)
        << c.name;
    ASSERT_FALSE(delegate.events.empty()) << c.name;
    EXPECT_EQ(delegate.events.front(), "begin 0") << c.name;
    EXPECT_EQ(delegate.events.back(), "end 0") << c.name;
  }
}

// A knob on a parameter of five choices, like the bit rate ("auto", 96, 128, 160, 192 kbps).
class SteppedDelegate : public iplug::igraphics::test::RecordingDelegate
{
public:
  SteppedDelegate()
      : RecordingDelegate(1)
  {
    GetParam(0)->InitEnum("Choice", 0, {"auto", "96", "128", "160", "192"});
  }
};

// Each wheel notch moves a stepped knob one step, fine or not, and stops at the ends; each notch
// is one host gesture.
TEST(RingKnobSteps, EachWheelNotchIsOneStep)
{
  const struct
  {
    int from;
    float delta;
    IMouseMod mod;
    int to;
  } cases[] = {
      {0, 1, IMouseMod(), 1},
      {2, 1, IMouseMod(), 3},
      {2, -1, IMouseMod(), 1},
      {1, 1, IMouseMod(false, false, true), 2},         // Shift
      {3, -1, IMouseMod(false, false, false, true), 2}, // Ctrl
      {4, 1, IMouseMod(), 4},
      {0, -1, IMouseMod(), 0},
      {1, 0.25f, IMouseMod(), 2}, // part of a notch still moves a step
      {1, 2, IMouseMod(), 3},
      {1, -5, IMouseMod(), 0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.delta);
    SteppedDelegate delegate;
    iplug::igraphics::ScriptedResponder responder;
    IGraphics g(delegate, 880, 562);
    g.SetPlatform(&responder);
    auto* knob = static_cast<RingKnobControl*>(
        g.AttachControl(new RingKnobControl(kKnobRect, 0, RingKnobControl::pageStyle(kAccent))));
    delegate.GetParam(0)->Set(c.from);
    g.OnFrame();
    g.OnMouseWheel(70, 424, c.mod, c.delta);
    EXPECT_EQ(delegate.GetParam(0)->Int(), c.to);
    EXPECT_DOUBLE_EQ(knob->GetValue(), c.to / 4.0);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "send 0", "end 0"}));
  }

  // Forty notches up from "auto" reach the last choice and stay there; as many down go back.
  SteppedDelegate delegate;
  iplug::igraphics::ScriptedResponder responder;
  IGraphics g(delegate, 880, 562);
  g.SetPlatform(&responder);
  g.AttachControl(new RingKnobControl(kKnobRect, 0, RingKnobControl::pageStyle(kAccent)));
  std::vector<int> seen;
  for (const float delta : {1.f, -1.f})
  {
    for (int notch = 0; notch < 40; ++notch)
    {
      g.OnMouseWheel(70, 424, IMouseMod(), delta);
      g.OnFrame();
      if (seen.empty() || seen.back() != delegate.GetParam(0)->Int())
        seen.push_back(delegate.GetParam(0)->Int());
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 3, 2, 1, 0}));
}

TEST_F(RingKnob, PressesOnTheEdges)
{
  const struct
  {
    float x, y;
    bool hits;
  } cases[] = {
      {40, 394, true},  {99.9f, 453.9f, true}, {100, 424, false},
      {70, 454, false}, {39.9f, 424, false},
  };
  for (const auto& c : cases)
  {
    g.OnMouseDown(c.x, c.y, IMouseMod(true));
    EXPECT_EQ(g.GetMouseCapture() == knob, c.hits) << c.x << "," << c.y;
    g.OnMouseUp(c.x, c.y, IMouseMod(true));
  }
}

// A page rebuild or the editor's closing in the middle of a drag ends the host gesture that the
// press began; the later release and moves reach nobody.
TEST(RingKnobRemoval, EndsTheOpenGesture)
{
  for (const bool closeEditor : {false, true})
  {
    TestDelegate delegate;
    iplug::igraphics::ScriptedResponder responder;
    auto g = std::make_unique<IGraphics>(delegate, 880, 562);
    g->SetPlatform(&responder);
    g->AttachControl(
        new RingKnobControl(kKnobRect, TestDelegate::kGain, RingKnobControl::pageStyle(kAccent)));
    g->OnMouseDown(70, 424, IMouseMod(true));
    g->OnMouseDrag(70, 400, IMouseMod(true));
    if (closeEditor)
      g.reset();
    else
    {
      g->RemoveAllControls();
      g->OnMouseDrag(70, 380, IMouseMod(true));
      g->OnMouseUp(70, 380, IMouseMod(true));
      g->OnFrame();
    }
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "send 0", "end 0"}))
        << closeEditor;
  }
}

} // namespace
