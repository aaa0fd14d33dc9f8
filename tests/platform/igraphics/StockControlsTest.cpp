/*
 * Drives stock controls on a 200 by 200 point surface whose platform is a ScriptedResponder that
 * picks menu items and types text in advance. Each test feeds mouse events and frames, then checks
 * control values, the delegate's parameters and its begin/send/end record of host notifications.
 * OnFrame is what carries scripted answers and changed parameters into the controls, so the tests
 * call it before checking.
 */
#include "platform/igraphics/ICaptionControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IPanelControl.h"
#include "platform/igraphics/ITextControl.h"
#include "platform/igraphics/IVKnobControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

namespace iplug::igraphics
{
namespace
{

using test::TestDelegate;

class StockControls : public ::testing::Test
{
protected:
  StockControls()
      : g(delegate, 200, 200)
  {
    g.SetPlatform(&responder);
  }

  TestDelegate delegate;
  ScriptedResponder responder;
  IGraphics g;
};

TEST_F(StockControls, KnobDragIsOneGestureInDesignPoints)
{
  // Widget 100 x 100 points, gearing 4: 400 points of vertical travel cover the whole range.
  auto* knob = new IVKnobControl(IRECT(0, 0, 100, 100), TestDelegate::kGain, "",
                                 DEFAULT_STYLE.WithShowLabel(false).WithShowValue(false));
  g.AttachControl(knob);
  const double start = knob->GetValue();
  EXPECT_DOUBLE_EQ(start, delegate.GetParam(TestDelegate::kGain)->GetNormalized());
  // The drag starts at the knob's centre.
  g.OnMouseDown(50, 50, IMouseMod(true));
  g.OnMouseDrag(50, 10, IMouseMod(true));
  g.OnMouseDrag(90, 10, IMouseMod(true)); // sideways: no change for a vertical knob
  g.OnMouseUp(90, 10, IMouseMod(true));
  // The drag moves 40 points up, from y 50 to y 10, and 40 / 400 = 0.1 of the range.
  EXPECT_NEAR(knob->GetValue(), start + 40.0 / 400.0, 1e-9);
  // Both drag events send a value, even the sideways one, but the whole drag is one begin/end
  // pair.
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "send 0", "send 0", "end 0"}));
  // One step of 0.1 dB over the 72 dB range is about 0.0014 normalised, which is inside the 0.002
  // allowed.
  EXPECT_NEAR(delegate.GetParam(TestDelegate::kGain)->GetNormalized(), knob->GetValue(), 0.002);

  // A double click resets to the default, also as one gesture.
  delegate.events.clear();
  g.OnMouseDblClick(50, 50, IMouseMod(true));
  g.OnMouseUp(50, 50, IMouseMod(true));
  // 0.0 dB is the default that TestDelegate gives Gain.
  EXPECT_DOUBLE_EQ(delegate.GetParam(TestDelegate::kGain)->Value(), 0.0);
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "send 0", "end 0"}));

  delegate.events.clear();
  // A single wheel step is also wrapped in its own begin and end.
  g.OnMouseWheel(50, 50, IMouseMod(), 1.f);
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "send 0", "end 0"}));
}

TEST_F(StockControls, ValuesFromTheDelegateReachBoundControls)
{
  auto* knob = new IVKnobControl(IRECT(0, 0, 50, 50), TestDelegate::kGain);
  auto* other = new IVKnobControl(IRECT(50, 0, 100, 50), TestDelegate::kSwitch);
  g.AttachControl(knob);
  g.AttachControl(other);
  // The frame draws both knobs first, so the dirty flags checked below come only from
  // SetValueFromDelegate.
  g.OnFrame();
  int calls = 0;
  g.ForControlWithParam(TestDelegate::kGain,
                        [&](IControl& c)
                        {
                          ++calls;
                          c.SetValueFromDelegate(0.25);
                        });
  // Only the control bound to kGain is visited; the knob bound to kSwitch is not.
  EXPECT_EQ(calls, 1);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.25);
  EXPECT_TRUE(knob->DirtyFlag());
  EXPECT_FALSE(other->DirtyFlag());
  EXPECT_TRUE(delegate.events.empty()); // nothing goes back to the host
}

TEST_F(StockControls, CaptionOffersDisplayTextsAndSetsTheChoiceAsOneGesture)
{
  auto* caption = new ICaptionControl(IRECT(0, 0, 100, 20), TestDelegate::kMode);
  g.AttachControl(caption);
  // The choice is scripted before the click, and the responder answers it when the menu opens.
  responder.chooseMenuItem(1);
  g.OnMouseDown(10, 10, IMouseMod(true));
  g.OnMouseUp(10, 10, IMouseMod(true));
  g.OnFrame();
  ASSERT_EQ(responder.menus().size(), 1u);
  EXPECT_EQ(responder.menus()[0].items, (std::vector<std::string>{"Caller", "Listener"}));
  // Item 0 is checked because Mode starts at 0.
  EXPECT_EQ(responder.menus()[0].flags, (std::vector<int>{IPopupMenu::Item::kChecked, 0}));
  EXPECT_EQ(delegate.GetParam(TestDelegate::kMode)->Int(), 1);
  // The first begin/end pair, with no send, brackets the click. Setting the chosen item then makes
  // a second gesture for parameter 1.
  EXPECT_EQ(delegate.events,
            (std::vector<std::string>{"begin 1", "end 1", "begin 1", "send 1", "end 1"}));
}

TEST_F(StockControls, CaptionWithoutDisplayTextsTakesTypedValues)
{
  auto* caption = new ICaptionControl(IRECT(0, 0, 100, 20), TestDelegate::kGain);
  g.AttachControl(caption);
  // "nonsense" gives no number, so Gain keeps the -6 set by the first round.
  for (const char* typed : {"-6", "nonsense"})
  {
    responder.typeText(typed);
    g.OnMouseDown(10, 10, IMouseMod(true));
    g.OnMouseUp(10, 10, IMouseMod(true));
    g.OnFrame();
    EXPECT_DOUBLE_EQ(delegate.GetParam(TestDelegate::kGain)->Value(), -6.0) << typed;
  }
  // The first entry was offered Gain's starting value of 0 dB, written as "0.0".
  EXPECT_EQ(responder.entries()[0].initial, "0.0");
}

TEST_F(StockControls, TextAndPanelControlsLetClicksThrough)
{
  auto* text = new ITextControl(IRECT(0, 0, 100, 20), "ORVANE");
  auto* panel = new IPanelControl(IRECT(0, 0, 100, 20), COLOR_BLACK);
  g.AttachControl(panel);
  g.AttachControl(text);
  // Both controls cover (10, 10), yet neither is returned.
  EXPECT_EQ(g.GetControlAt(10, 10), nullptr);
  g.OnFrame();
  text->SetStr("ORVANE");
  EXPECT_FALSE(text->DirtyFlag()); // the same text does not redraw
  text->SetStr("Orvane 0.4.2");
  EXPECT_TRUE(text->DirtyFlag());
  EXPECT_STREQ(text->GetStr(), "Orvane 0.4.2");
}

} // namespace
} // namespace iplug::igraphics

namespace iplug::igraphics
{
namespace
{

TEST_F(StockControls, ControlsFollowParametersChangedElsewhereExceptWhileDragged)
{
  auto* knob = new IVKnobControl(IRECT(0, 0, 100, 100), TestDelegate::kGain);
  g.AttachControl(knob);
  g.OnFrame();
  // 12 dB is the top of Gain's -60 to 12 range, so the knob reads 1.0 after the next frame.
  delegate.GetParam(TestDelegate::kGain)->Set(12.0); // e.g. host automation or a restored state
  g.OnFrame();
  EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);
  // While the mouse is down on the knob, a frame leaves its value alone even though Gain moved to
  // -60.
  g.OnMouseDown(50, 50, IMouseMod(true));
  delegate.GetParam(TestDelegate::kGain)->Set(-60.0);
  g.OnFrame();
  EXPECT_DOUBLE_EQ(knob->GetValue(), 1.0);
  g.OnMouseUp(50, 50, IMouseMod(true));
  g.OnFrame();
  // After the release, the next frame catches up: -60 dB is the bottom of the range.
  EXPECT_DOUBLE_EQ(knob->GetValue(), 0.0);
}

} // namespace
} // namespace iplug::igraphics
