// A filled rectangle, optionally framed; it ignores the mouse. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

namespace iplug::igraphics
{

class IPanelControl : public IControl
{
public:
  IPanelControl(const IRECT& bounds, const IColor& colour, bool drawFrame = false);
  void Draw(IGraphics& g) override;

private:
  IColor mColour;
  bool mDrawFrame;
};

} // namespace iplug::igraphics
