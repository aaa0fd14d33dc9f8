// What an X pointer button event means to the editor: the vertical wheel's notches (buttons 4
// and 5), presses and releases of the left and right buttons, a second quick press of the same
// button at the same spot being a double click, and nothing at all for every other button: the
// middle one, sideways scrolling (6 and 7), back and forward (8 and 9) and beyond. Times and
// positions are the X server's (milliseconds, window pixels). [main-thread]
#pragma once

namespace iplug::igraphics
{

class PointerButtons
{
public:
  enum class Action
  {
    Ignore,
    WheelUp,
    WheelDown,
    Press,
    DoubleClick,
    Release
  };

  static constexpr unsigned long kDoubleClickMs = 400;
  static constexpr int kDoubleClickDistance = 4;

  // A button went down. An ignored button leaves the double click state alone, so that a
  // sideways swipe between two clicks neither makes nor breaks a double click.
  Action press(unsigned button, unsigned long time, int x, int y);
  // A button came up: a release for the buttons that press, nothing for the others.
  static Action release(unsigned button);
  // Whether the button presses controls (the left and the right one).
  static bool presses(unsigned button);

private:
  unsigned long mLastTime = 0;
  unsigned mLastButton = 0;
  int mLastX = 0;
  int mLastY = 0;
  bool mLastWasDouble = false;
};

} // namespace iplug::igraphics
