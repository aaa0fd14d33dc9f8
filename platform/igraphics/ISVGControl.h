// Draws an SVG drawing fitted into its rectangle. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/ISVG.h"

namespace iplug::igraphics
{

class ISVGControl : public IControl
{
public:
  ISVGControl(const IRECT& bounds, const ISVG& svg, bool useLayer = false);
  void Draw(IGraphics& g) override;

private:
  ISVG mSVG;
};

} // namespace iplug::igraphics
