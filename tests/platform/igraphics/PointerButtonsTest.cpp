/*
 * Checks PointerButtons by feeding each case's presses (button, time, position) to a fresh tracker
 * and comparing every returned Action with the expected one. After each press it also checks that
 * release() gives Release exactly for the buttons that presses() reports, and Ignore for every
 * other button.
 */
#include "platform/igraphics/PointerButtons.h"

#include <gtest/gtest.h>

#include <vector>

namespace iplug::igraphics
{
namespace
{

using Action = PointerButtons::Action;

// One pointer press as the test feeds it, together with the Action that press must return.
struct Event
{
  unsigned button;
  unsigned long time;
  int x, y;
  Action expected;
};

struct ButtonCase
{
  const char* name;
  std::vector<Event> events;
};

// Only the left and right buttons press; the wheel's buttons 4 and 5 scroll; the middle button,
// sideways scrolling (6, 7) and back and forward (8, 9) do nothing, never make a double click
// and never break one that two clicks around them make.
TEST(PointerButtons, OnlyTheLeftAndRightButtonsPressAndDoubleClick)
{
  // The limits lie between the cases: 200 apart still double-clicks but 401 does not, and an
  // offset of (2,-1) still double-clicks but 5 points across does not.
  const ButtonCase cases[] = {
      {"left twice quickly",
       {{1, 1000, 10, 10, Action::Press}, {1, 1200, 12, 9, Action::DoubleClick}}},
      {"a third press starts again",
       {{1, 1000, 10, 10, Action::Press},
        {1, 1100, 10, 10, Action::DoubleClick},
        {1, 1200, 10, 10, Action::Press}}},
      {"too slow", {{1, 1000, 10, 10, Action::Press}, {1, 1401, 10, 10, Action::Press}}},
      {"too far", {{1, 1000, 10, 10, Action::Press}, {1, 1100, 15, 10, Action::Press}}},
      {"another button", {{1, 1000, 10, 10, Action::Press}, {3, 1100, 10, 10, Action::Press}}},
      {"right twice", {{3, 1000, 10, 10, Action::Press}, {3, 1100, 10, 10, Action::DoubleClick}}},
      {"wheel", {{4, 1000, 10, 10, Action::WheelUp}, {5, 1100, 10, 10, Action::WheelDown}}},
      {"sideways swipe",
       {{6, 1000, 10, 10, Action::Ignore},
        {6, 1050, 10, 10, Action::Ignore},
        {7, 1100, 10, 10, Action::Ignore},
        {7, 1150, 10, 10, Action::Ignore}}},
      {"back, forward and the middle button",
       {{8, 1000, 10, 10, Action::Ignore},
        {8, 1050, 10, 10, Action::Ignore},
        {9, 1100, 10, 10, Action::Ignore},
        {2, 1150, 10, 10, Action::Ignore},
        {2, 1200, 10, 10, Action::Ignore}}},
      {"a swipe between two clicks",
       {{1, 1000, 10, 10, Action::Press},
        {6, 1050, 10, 10, Action::Ignore},
        {2, 1080, 10, 10, Action::Ignore},
        {1, 1100, 10, 10, Action::DoubleClick}}},
      {"a swipe after a click is not its second press",
       {{1, 1000, 10, 10, Action::Press},
        {7, 1100, 10, 10, Action::Ignore},
        {1, 1600, 10, 10, Action::Press}}},
  };
  for (const ButtonCase& c : cases)
  {
    // A new tracker for each case, so a press left over from one case cannot turn the next case's
    // first press into a double click.
    PointerButtons buttons;
    for (size_t i = 0; i < c.events.size(); ++i)
    {
      const Event& e = c.events[i];
      EXPECT_EQ(buttons.press(e.button, e.time, e.x, e.y), e.expected) << c.name << " #" << i;
      // release() and presses() are static and take only the button number, so their answers
      // cannot depend on earlier presses.
      EXPECT_EQ(PointerButtons::release(e.button),
                PointerButtons::presses(e.button) ? Action::Release : Action::Ignore)
          << c.name << " #" << i;
    }
  }
  // Button 10 appears in no case; it is checked here so that a button beyond 9 also releases to
  // Ignore.
  for (unsigned button : {2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u})
    EXPECT_EQ(PointerButtons::release(button), Action::Ignore) << button;
}

} // namespace
} // namespace iplug::igraphics
