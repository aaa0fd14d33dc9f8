/*
 * Turns a left press into onHold(true) and the end of a press into onHold(false), whether that end
 * is a release, a lost capture or the control's destruction. All of these go through hold(), which
 * records the pressed state, calls the callback and swallows anything it throws, then marks the
 * control for redraw so Draw adds or drops the pressed fill.
 */
#include "orvane/panel/HoldButtonControl.h"

#include "platform/igraphics/IGraphics.h"

namespace stream_panel
{

namespace
{

constexpr float kCornerRadius = 5.f;
constexpr float kOutlineWidth = 1.f;

} // namespace

HoldButtonControl::HoldButtonControl(iplug::igraphics::IRECT bounds, const char* label,
                                     iplug::igraphics::IText text, std::function<void(bool)> onHold)
    : IControl(bounds)
    , label(label ? label : "")
    , text(text)
    , onHold(std::move(onHold))
{
}

HoldButtonControl::~HoldButtonControl()
{
  // The page is rebuilt or the editor closes while the button is held: the hold ends here.
  if (pressed)
    hold(false);
}

void HoldButtonControl::hold(bool held)
{
  // This is set before the callback runs, so isPressed() and the next Draw show the new state even
  // when onHold throws.
  pressed = held;
  try
  {
    if (onHold)
      onHold(held);
  }
  catch (...)
  {
  }
  SetDirty(false);
}

void HoldButtonControl::OnMouseDown(float, float, const iplug::igraphics::IMouseMod& mod)
{
  if (mod.L)
    hold(true);
}

void HoldButtonControl::OnMouseUp(float, float, const iplug::igraphics::IMouseMod&)
{
  hold(false);
}

void HoldButtonControl::OnMouseCaptureLost()
{
  hold(false);
}

void HoldButtonControl::Draw(iplug::igraphics::IGraphics& g)
{
  if (pressed)
    g.FillRoundRect(pressedFill, mRECT, kCornerRadius, &mBlend);
  g.DrawRoundRect(outline, mRECT, kCornerRadius, &mBlend, kOutlineWidth);
  g.DrawText(text, label.c_str(), mRECT, &mBlend);
}

} // namespace stream_panel
