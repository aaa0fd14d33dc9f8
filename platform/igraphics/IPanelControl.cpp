/*
 * Fills the control's rectangle with its colour, then frames it in DEFAULT_FRCOLOR when drawFrame
 * is set; the constructor makes it ignore the mouse.
 */
#include "platform/igraphics/IPanelControl.h"

#include "platform/igraphics/IGraphics.h"

namespace iplug::igraphics
{

IPanelControl::IPanelControl(const IRECT& bounds, const IColor& colour, bool drawFrame)
    : IControl(bounds)
    , mColour(colour)
    , mDrawFrame(drawFrame)
{
  mIgnoreMouse = true;
}

void IPanelControl::Draw(IGraphics& g)
{
  g.FillRect(mColour, mRECT, &mBlend);
  if (mDrawFrame)
    g.DrawRect(DEFAULT_FRCOLOR, mRECT, &mBlend);
}

} // namespace iplug::igraphics
