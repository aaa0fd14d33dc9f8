/*
 * Maps X pointer button numbers to editor actions, and keeps the last left or right press (its
 * time, button and position) so that the next press can be judged a double click.
 */
#include "platform/igraphics/PointerButtons.h"

#include <cstdlib>

namespace iplug::igraphics
{

namespace
{

// X's button numbers.
constexpr unsigned kLeft = 1;
constexpr unsigned kRight = 3;
constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;

} // namespace

bool PointerButtons::presses(unsigned button)
{
  return button == kLeft || button == kRight;
}

PointerButtons::Action PointerButtons::press(unsigned button, unsigned long time, int x, int y)
{
  if (button == kWheelUp)
    return Action::WheelUp;
  if (button == kWheelDown)
    return Action::WheelDown;
  if (!presses(button))
    return Action::Ignore;
  // A double click needs the same button within kDoubleClickMs and kDoubleClickDistance pixels on
  // each axis, after a press that was not itself a double. Presses at 0, 100 and 200 ms give
  // Press, DoubleClick, Press. A time before mLastTime wraps round in the unsigned subtraction, so
  // it never counts.
  const bool isDouble =
      !mLastWasDouble && button == mLastButton && time - mLastTime <= kDoubleClickMs &&
      std::abs(x - mLastX) <= kDoubleClickDistance && std::abs(y - mLastY) <= kDoubleClickDistance;
  mLastTime = time;
  mLastButton = button;
  mLastX = x;
  mLastY = y;
  mLastWasDouble = isDouble;
  return isDouble ? Action::DoubleClick : Action::Press;
}

PointerButtons::Action PointerButtons::release(unsigned button)
{
  return presses(button) ? Action::Release : Action::Ignore;
}

} // namespace iplug::igraphics
