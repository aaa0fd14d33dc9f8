/*
 * Keeps its own copy of the SVG and draws it into the control's rectangle; the third constructor
 * argument is ignored.
 */
#include "platform/igraphics/ISVGControl.h"

#include "platform/igraphics/IGraphics.h"

namespace iplug::igraphics
{

ISVGControl::ISVGControl(const IRECT& bounds, const ISVG& svg, bool)
    : IControl(bounds)
    , mSVG(svg)
{
}

void ISVGControl::Draw(IGraphics& g)
{
  g.DrawSVG(mSVG, mRECT, &mBlend);
}

} // namespace iplug::igraphics
