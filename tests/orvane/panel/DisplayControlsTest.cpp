// The shade and the note, the mouse passing through every display-only control, and controls
// whose getters are empty or throw: the frame loop calls them every frame, so none of that may
// leave a control as an exception.
#include "orvane/panel/DropoutsControl.h"
#include "orvane/panel/FeedMeterControl.h"
#include "orvane/panel/FeedNameControl.h"
#include "orvane/panel/NoteControl.h"
#include "orvane/panel/PillToggleControl.h"
#include "orvane/panel/ShadeControl.h"
#include "orvane/panel/StateLineControl.h"
#include "orvane/panel/WordWrap.h"
#include "tests/orvane/panel/PanelSurface.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace stream_panel::test
{
namespace
{

using iplug::igraphics::test::TestDelegate;

const IColor kAccent(255, 21, 232, 121);
const IColor kDim(107, 250, 250, 250);
const IText kText = style(11, kDim);

class Display : public PanelSurface
{
};

TEST_F(Display, TheShadeVeilsOnlyWhileItsGetterSaysSoAndLetsClicksThrough)
{
  const IRECT area(381, 136, 866, 508);
  // This pill lies above the shaded area and is not used again.
  auto* pill = attach(new PillToggleControl(IRECT(756, 108, 852, 132), TestDelegate::kSwitch, "OFF",
                                            "SENDING", kText, 1.f, kAccent, false));
  auto* under = attach(new PillToggleControl(IRECT(400, 200, 500, 224), TestDelegate::kSwitch,
                                             "OFF", "SENDING", kText, 1.f, kAccent, false));
  bool shaded = false;
  // The getter reads shaded by reference, so flipping the flag changes the next frame.
  auto* shade = attach(new ShadeControl(area, [&] { return shaded; }));
  (void)pill;
  frame();
  // frame() reports whether anything was redrawn. An unchanged getter must cost no redraw.
  EXPECT_TRUE(drawn(*shade).empty());
  EXPECT_FALSE(frame());
  shaded = true;
  ASSERT_TRUE(frame());
  // The veil fills exactly its area at alpha 173.
  EXPECT_EQ(drawn(*shade), std::vector<std::string>{"FillRect (173,20,20,20) [381,136,866,508]"});
  EXPECT_FALSE(frame());
  // The pill under the veil still takes its click.
  EXPECT_EQ(g.GetControlAt(450, 210), under);
  click(450, 210);
  EXPECT_EQ(delegate.GetParam(TestDelegate::kSwitch)->Value(), 1.0);
  shaded = false;
  // Clearing the flag redraws to take the veil away.
  EXPECT_TRUE(frame());
}

TEST_F(Display, TheNoteWrapsFromItsTopAndRedrawsOnlyOnChange)
{
  std::string text = "PCM, 24-bit, resampled from 44.1 kHz to 48 kHz. About 2.9 Mbit/s.";
  const IRECT r(592, 400, 712, 462);
  auto* note = attach(new NoteControl(r, kText, [&] { return text; }));
  ASSERT_TRUE(frame());
  const std::vector<TextCall> lines = texts(drawn(*note));
  // The line count must match wrapWords at the same width, so no line is dropped by the height of
  // the rectangle.
  ASSERT_EQ(lines.size(), wrapWords(g, kText, text, r.W()).size()) << "every line fits";
  EXPECT_EQ(lines[0].rect.T, r.T);
  for (const TextCall& line : lines)
    EXPECT_LE(width(line), r.W());
  // Same text, no redraw; new text redraws, starting from its first word.
  EXPECT_FALSE(frame());
  text = "Every interface, one receiver at a time";
  EXPECT_TRUE(frame());
  EXPECT_EQ(texts(calls).front().text.substr(0, 5), "Every");
}

TEST_F(Display, DisplayOnlyControlsIgnoreTheMouse)
{
  const IRECT r(100, 100, 300, 200);
  // Each factory builds a fresh display control, so each pass tests one control alone.
  const std::vector<std::function<IControl*()>> displays = {
      [&] { return new StateLineControl(r, kText, kText, kAccent, [] { return StateLine{}; }); },
      [&] { return new FeedNameControl(r, kText, kText, kText, [] { return FeedName{}; }); },
      [&]
      {
        return new FeedMeterControl(r, IRECT(150, 110, 173, 170), kAccent, kText, kText,
                                    [] { return FeedMeterControl::Peaks{}; });
      },
      [&] { return new ShadeControl(r, [] { return true; }); },
      [&] { return new NoteControl(r, kText, [] { return std::string("note"); }); },
  };
  for (const auto& make : displays)
  {
    g.RemoveAllControls();
    attach(make());
    // No control is found at the point. The click and the hover must then leave nothing captured
    // or hovered.
    EXPECT_EQ(g.GetControlAt(150, 150), nullptr);
    click(150, 150);
    g.OnMouseOver(150, 150, IMouseMod());
    EXPECT_EQ(g.GetMouseOverControl(), nullptr);
  }
  g.RemoveAllControls();
  // Unlike the controls above, the dropout counter has a button, so hit testing finds it.
  IControl* dropouts = attach(new DropoutsControl(
      r, kText, kText, kText, [] { return 0u; }, [] {}));
  EXPECT_EQ(g.GetControlAt(150, 150), dropouts) << "the counter has its button";
}

// Each control is built with empty functions and, separately, with functions that throw; frames,
// direct draws and the mouse go on without an exception.
TEST_F(Display, EmptyOrThrowingGettersNeverEscapeAControl)
{
  const IRECT r(100, 100, 300, 200);
  for (const bool throwing : {false, true})
  {
    SCOPED_TRACE(throwing ? "throwing" : "empty");
    // Returns an empty std::function or one that throws; the argument only chooses the getter's
    // type T.
    const auto fail = [throwing]<class T>(T) -> std::function<T()>
    {
      if (!throwing)
        return {};
      return []() -> T
      {
        throw std::runtime_error("getter failed");
      };
    };
    std::function<void()> reset;
    if (throwing)
      reset = []
      {
        throw std::runtime_error("reset failed");
      };
    PanelClock::Source badClock;
    if (throwing)
      badClock = []() -> PanelClock::TimePoint
      {
        throw std::runtime_error("no clock");
      };
    g.RemoveAllControls();
    // All six controls live together, so one frame exercises every failing getter and the failing
    // clock.
    attach(new StateLineControl(r, kText, kText, kAccent, fail(StateLine{}), PanelClock(badClock)));
    attach(new DropoutsControl(r, kText, kText, kText, fail(0u), reset));
    attach(new FeedNameControl(r, kText, kText, kText, fail(FeedName{})));
    attach(new FeedMeterControl(r, IRECT(150, 110, 173, 170), kAccent, kText, kText,
                                fail(FeedMeterControl::Peaks{}), PanelClock(badClock)));
    attach(new ShadeControl(r, fail(false)));
    attach(new NoteControl(r, kText, fail(std::string())));
    EXPECT_NO_THROW(frame());
    EXPECT_NO_THROW(frame());
    for (int i = 0; i < g.NControls(); ++i)
      EXPECT_NO_THROW(g.GetControl(i)->Draw(g));
    // x = 230, y = 150 is where the dropout counter's button is pressed, so a reset that is empty
    // or throws is reached too.
    EXPECT_NO_THROW(click(r.L + 130, r.MH())); // the dropout counter's button
    EXPECT_NO_THROW(g.OnMouseOver(r.L + 130, r.MH(), IMouseMod()));
    EXPECT_NO_THROW(frame());
  }
}

} // namespace
} // namespace stream_panel::test
