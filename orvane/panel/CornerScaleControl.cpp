/*
 * Turns a drag on the corner triangle into a new draw scale for the whole surface. OnMouseDown
 * records the window's width in points and zeroes the accumulated drag; each OnMouseDrag adds to
 * it, divides start width plus drag by the design width, clamps the result and resizes only when
 * the scale changes. Hovering swaps in the diagonal resize cursor, and cursorSet records whether
 * the control still holds that change, so OnMouseOut and the destructor restore it only once.
 */
#include "orvane/panel/CornerScaleControl.h"

#include "platform/igraphics/IGraphics.h"

#include <algorithm>

using iplug::igraphics::ECursor;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;

CornerScaleControl::CornerScaleControl(const IRECT& bounds, float designWidth, float minScale,
                                       float maxScale, const IColor& colour,
                                       const IColor& hoverColour)
    : IControl(bounds)
    , designWidth(designWidth)
    , minScale(minScale)
    , maxScale(maxScale)
    , colour(colour)
    , hoverColour(hoverColour)
{
}

CornerScaleControl::~CornerScaleControl()
{
  restoreCursor();
}

void CornerScaleControl::OnMouseDown(float, float, const IMouseMod&)
{
  if (const IGraphics* ui = GetUI())
    startWidth = float(static_cast<int>(float(ui->Width()) * ui->GetDrawScale()));
  drag = 0.f;
}

void CornerScaleControl::OnMouseDrag(float, float, float dX, float dY, const IMouseMod&)
{
  IGraphics* ui = GetUI();
  // The !(x > 0) form also rejects a NaN design width, which would make every scale NaN.
  if (!ui || !(designWidth > 0.f))
    return;
  // Takes the larger signed delta, scaled into window points to match startWidth.
  drag += std::max(dX, dY) * ui->GetDrawScale();
  // Example: start 880 plus drag 220 gives 1100 / 880 = 1.25; a drag of -300 gives 580 / 880 ≈
  // 0.66, clamped to 0.75.
  const float scale = std::clamp((startWidth + drag) / designWidth, minScale, maxScale);
  // Skips the resize when the clamped scale has not moved, as on every further drag event past a
  // limit.
  if (scale != ui->GetDrawScale())
    ui->Resize(ui->Width(), ui->Height(), scale, true);
}

void CornerScaleControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  // Keeps the surface's width and height and puts the draw scale back to 1.
  if (IGraphics* ui = GetUI())
    ui->Resize(ui->Width(), ui->Height(), 1.f, true);
}

void CornerScaleControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  // Stops repeated hover events from saving the resize cursor itself as the one to restore.
  if (!cursorSet && GetUI())
  {
    previousCursor = GetUI()->SetMouseCursor(ECursor::SIZENWSE);
    cursorSet = true;
  }
  IControl::OnMouseOver(x, y, mod);
}

void CornerScaleControl::OnMouseOut()
{
  restoreCursor();
  IControl::OnMouseOut();
}

void CornerScaleControl::restoreCursor()
{
  if (cursorSet && GetUI())
    GetUI()->SetMouseCursor(previousCursor);
  // Cleared even without a UI, so the next hover starts afresh.
  cursorSet = false;
}

void CornerScaleControl::Draw(IGraphics& g)
{
  g.FillTriangle(mMouseIsOver ? hoverColour : colour, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R,
                 mRECT.B);
}
