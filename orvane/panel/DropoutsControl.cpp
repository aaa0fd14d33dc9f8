/*
 * Shows one column's dropout count beside its label, with a Reset button, all at fixed offsets
 * from the control's left edge. IsDirty polls the count function every frame and caches the value
 * in shownCount, so Draw never calls the getter itself. A left click on the button runs the reset
 * function. The pointer position is kept on every hover event so that Draw lights the button only
 * while the pointer is over the button itself, not merely over the control.
 */
#include "orvane/panel/DropoutsControl.h"

#include "orvane/panel/FittedText.h"
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/SafeCall.h"
#include "platform/igraphics/IGraphics.h"

#include <string>

namespace stream_panel
{

using iplug::igraphics::COLOR_TRANSPARENT;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr float kLabelRight = 70.f;
constexpr float kCountLeft = 76.f;
constexpr float kCountRight = 124.f;
constexpr float kButtonLeft = 128.f;
constexpr float kButtonRight = 174.f;
constexpr float kButtonHalfHeight = 10.f;
constexpr float kButtonRadius = 5.f;
constexpr const char* kLabel = "DROPOUTS";
constexpr const char* kButtonLabel = "Reset";

} // namespace

DropoutsControl::DropoutsControl(const IRECT& bounds, const IText& label, const IText& count,
                                 const IText& button, std::function<unsigned()> getCount,
                                 std::function<void()> reset)
    : IControl(bounds)
    , labelText(label)
    , countText(count)
    , buttonText(button)
    , getCount(std::move(getCount))
    , reset(std::move(reset))
    , amber(kPanelAmber)
    , outline(kPanelOffGrey)
    , hoverFill(kPanelHoverFill)
{
}

DropoutsControl::~DropoutsControl() = default;

IRECT DropoutsControl::buttonRect(const IRECT& bounds)
{
  const float midY = bounds.MH();
  // From 128 to 174 points past the left edge, 20 points tall, centred vertically.
  return IRECT(bounds.L + kButtonLeft, midY - kButtonHalfHeight, bounds.L + kButtonRight,
               midY + kButtonHalfHeight);
}

void DropoutsControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mod.L || !buttonRect(mRECT).Contains(x, y))
    return;
  // The reset function runs through safeRun, and the control is then marked for redraw.
  safeRun(reset);
  SetDirty(false);
}

void DropoutsControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mouseX = x;
  mouseY = y;
  IControl::OnMouseOver(x, y, mod);
  // Marked for redraw on every move, because whether the button is lit depends on the exact
  // pointer position.
  SetDirty(false);
}

bool DropoutsControl::IsDirty()
{
  // If the getter fails, the fallback returns the count already shown, so a failure reads as no
  // change.
  const unsigned n = safeCall(getCount, [this] { return shownCount; });
  if (n == shownCount)
    return IControl::IsDirty();
  shownCount = n;
  // A new count reports dirty even when the base control does not, and is cached for Draw.
  return true;
}

void DropoutsControl::Draw(IGraphics& g)
{
  drawFittedText(g, labelText, kLabel, IRECT(mRECT.L, mRECT.T, mRECT.L + kLabelRight, mRECT.B),
                 &mBlend);
  const std::string count = std::to_string(shownCount);
  const IRECT countRect(mRECT.L + kCountLeft, mRECT.T, mRECT.L + kCountRight, mRECT.B);
  // Any nonzero count is drawn amber; 0 keeps the plain style.
  const IText countStyle = shownCount != 0 ? countText.WithFGColor(amber) : countText;
  // The count's font shrinks instead of the text being cut, so every digit stays visible in its
  // 48-point slot.
  g.DrawText(shrunkToFit(g, countStyle, count, countRect.W()), count.c_str(), countRect, &mBlend);
  const IRECT button = buttonRect(mRECT);
  const bool hovered = mMouseIsOver && button.Contains(mouseX, mouseY);
  g.FillRoundRect(hovered ? hoverFill : COLOR_TRANSPARENT, button, kButtonRadius, &mBlend);
  g.DrawRoundRect(outline, button, kButtonRadius, &mBlend, 1.f);
  drawFittedText(g, buttonText, kButtonLabel, button, &mBlend);
}

} // namespace stream_panel
