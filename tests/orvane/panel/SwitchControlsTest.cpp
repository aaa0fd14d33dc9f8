// The pill toggle and the segment selector, bound to parameters of the test delegate: what each
// draws in its states and what a click sends.
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/PillToggleControl.h"
#include "orvane/panel/SegmentControl.h"
#include "tests/orvane/panel/PanelSurface.h"

#include <gtest/gtest.h>

namespace stream_panel::test
{
namespace
{

using iplug::igraphics::test::TestDelegate;

const IColor kAccent(255, 21, 232, 121);
const IColor kWhite(255, 250, 250, 250);

class Pill : public PanelSurface
{
protected:
  PillToggleControl* make(bool inverted)
  {
    return attach(new PillToggleControl(kRect, TestDelegate::kSwitch, "OFF", "SENDING",
                                        style(10, kWhite, EAlign::Center), 1.f,
                                        kAccent.WithAlpha(200), inverted));
  }

  static constexpr IRECT kRect{268, 108, 364, 132};
};

// Lit is the value XOR inverted; the label follows the value alone.
TEST_F(Pill, DrawsLitAndUnlitStraightAndInverted)
{
  const struct
  {
    bool inverted;
    double value;
    bool lit;
    std::string label;
  } cases[] = {{false, 0.0, false, "OFF"},
               {false, 1.0, true, "SENDING"},
               {false, 0.5, false, "OFF"},
               {true, 0.0, true, "OFF"},
               {true, 1.0, false, "SENDING"}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.inverted << " " << c.value);
    PillToggleControl* pill = make(c.inverted);
    pill->SetValue(c.value);
    const std::vector<std::string> d = drawn(*pill);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0], "FillRoundRect (255,20,20,20) [268,108,364,132] r12");
    EXPECT_EQ(d[1], "DrawRoundRect " + colour(c.lit ? kPanelDim : kPanelOffGrey) +
                        " [268,108,364,132] r12 th1");
    // The dot is the opaque accent.
    EXPECT_EQ(d[2], "FillEllipse " + colour(c.lit ? kAccent : kPanelOffGrey) +
                        " [275.2,117.5,280.2,122.5]");
    EXPECT_EQ(d[3], "DrawText '" + c.label +
                        "' Roboto-Regular 10 (255,250,250,250) centre [280.2,108,356.8,132]");
  }
}

TEST_F(Pill, AnyButtonFlipsTheParameterInOneGesture)
{
  make(false);
  frame();
  const struct
  {
    IMouseMod mod;
    double value;
  } presses[] = {{IMouseMod(true), 1.0}, {IMouseMod(false, true), 0.0}, {IMouseMod(true), 1.0}};
  for (const auto& p : presses)
  {
    delegate.events.clear();
    click(kRect.L, kRect.T, p.mod); // the top-left corner is inside
    EXPECT_EQ(delegate.GetParam(TestDelegate::kSwitch)->Value(), p.value);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 2", "send 2", "end 2"}));
  }
  delegate.events.clear();
  click(kRect.R, kRect.MH());
  click(kRect.MW(), kRect.B);
  EXPECT_TRUE(delegate.events.empty()) << "right and bottom edges are outside";
  EXPECT_TRUE(frame());
}

// The second press of a double click flips the pill again, with any button, from either state:
// it ends where two clicks would, not at the parameter's default (off).
TEST_F(Pill, ADoubleClickIsTwoClicks)
{
  make(true);
  for (const double start : {1.0, 0.0})
  {
    for (const IMouseMod& mod : {IMouseMod(true), IMouseMod(false, true)})
    {
      SCOPED_TRACE(testing::Message() << start << " " << mod.L);
      delegate.GetParam(TestDelegate::kSwitch)->Set(start);
      frame();
      delegate.events.clear();
      doubleClick(kRect.MW(), kRect.MH(), mod);
      EXPECT_EQ(delegate.GetParam(TestDelegate::kSwitch)->Value(), start);
      EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 2", "send 2", "end 2", "begin 2",
                                                           "send 2", "end 2"}));
    }
  }
}

class Segments : public PanelSurface
{
protected:
  Segments()
  {
    segments = attach(new SegmentControl(kRect, TestDelegate::kMode, {"CALLER", "LISTENER"},
                                         {74, 86}, style(11, kWhite, EAlign::Center), kAccent,
                                         kPanelOffGrey, kPanelDim));
  }

  static constexpr IRECT kRect{396, 230, 562, 256};
  SegmentControl* segments;
};

TEST_F(Segments, DrawsTheChosenSegmentInTheAccent)
{
  for (const int chosen : {0, 1})
  {
    SCOPED_TRACE(chosen);
    segments->SetValue(chosen);
    const std::vector<std::string> d = drawn(*segments);
    const std::string rects[] = {"[396,230,470,256]", "[476,230,562,256]"};
    const std::string labels[] = {"CALLER", "LISTENER"};
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i)
    {
      if (i == chosen)
        expected.push_back("FillRoundRect (56,21,232,121) " + rects[i] + " r13");
      expected.push_back("DrawRoundRect " + colour(i == chosen ? kAccent : kPanelOffGrey) + " " +
                         rects[i] + " r13 th1");
      expected.push_back("DrawText '" + labels[i] + "' Roboto-Regular 11 " +
                         colour(i == chosen ? kWhite : kPanelDim) + " centre " + rects[i]);
    }
    EXPECT_EQ(d, expected);
  }
}

// Segments are [396, 470) and [476, 562); the 6 points between them belong to neither.
TEST_F(Segments, ALeftClickOnAnotherSegmentChoosesIt)
{
  const struct
  {
    float x;
    IMouseMod mod;
    double value; // after the click, starting from CALLER
    bool sent;
  } cases[] = {
      {476, IMouseMod(true), 1.0, true},
      {561.9f, IMouseMod(true), 1.0, true},
      {562, IMouseMod(true), 0.0, false},
      {470, IMouseMod(true), 0.0, false},
      {473, IMouseMod(true), 0.0, false},
      {400, IMouseMod(true), 0.0, false}, // already chosen
      {500, IMouseMod(false, true), 0.0, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.x);
    delegate.GetParam(TestDelegate::kMode)->Set(0);
    frame();
    delegate.events.clear();
    click(c.x, 240, c.mod);
    EXPECT_EQ(delegate.GetParam(TestDelegate::kMode)->Value(), c.value);
    const bool sent = std::find(delegate.events.begin(), delegate.events.end(), "send 1") !=
                      delegate.events.end();
    EXPECT_EQ(sent, c.sent);
  }
  // And back to the first.
  delegate.GetParam(TestDelegate::kMode)->Set(1);
  frame();
  click(396, 230);
  EXPECT_EQ(delegate.GetParam(TestDelegate::kMode)->Value(), 0.0);
}

// A double click chooses the segment under the pointer like a click; in the gap, or with
// another button, it does nothing (the parameter's default is CALLER).
TEST_F(Segments, ADoubleClickChoosesTheSegmentUnderThePointer)
{
  const struct
  {
    double from;
    float x;
    IMouseMod mod;
    double value;
  } cases[] = {
      {0.0, 500, IMouseMod(true), 1.0},        {1.0, 500, IMouseMod(true), 1.0},
      {1.0, 420, IMouseMod(true), 0.0},        {1.0, 473, IMouseMod(true), 1.0},
      {1.0, 500, IMouseMod(false, true), 1.0}, {1.0, 420, IMouseMod(false, true), 1.0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.x << " " << c.mod.L);
    delegate.GetParam(TestDelegate::kMode)->Set(c.from);
    frame();
    doubleClick(c.x, 240, c.mod);
    EXPECT_EQ(delegate.GetParam(TestDelegate::kMode)->Value(), c.value);
    EXPECT_EQ(segments->GetValue(), c.value);
  }
}

TEST(SegmentControlShape, MismatchedListsAndSingleLabels)
{
  const IText text = style(11, kWhite, EAlign::Center);
  SegmentControl uneven(IRECT(0, 0, 100, 20), iplug::kNoParameter, {"A", "B", "C"}, {30, 30}, text,
                        kAccent, kPanelOffGrey, kPanelDim);
  EXPECT_EQ(uneven.segments(), 2);
  uneven.SetValue(1.0); // the third label, which has no width
  EXPECT_EQ(uneven.selected(), 2);
  uneven.OnMouseDown(95, 10, IMouseMod(true)); // beyond the segments: nothing
  EXPECT_EQ(uneven.GetValue(), 1.0);
  uneven.OnMouseDown(40, 10, IMouseMod(true));
  EXPECT_EQ(uneven.GetValue(), 0.5);

  SegmentControl single(IRECT(0, 0, 40, 20), iplug::kNoParameter, {"ONLY"}, {40}, text, kAccent,
                        kPanelOffGrey, kPanelDim);
  single.SetValue(1.0);
  EXPECT_EQ(single.selected(), 0);
}

} // namespace
} // namespace stream_panel::test
