// The pill-shaped on/off switch bound to a switch parameter: a dot and a label in a rounded
// outline. It is lit (accent dot, brighter outline) while the parameter is on, or, inverted,
// while it is off; the label follows the parameter alone. A press of any button flips the
// parameter, and the second press of a double click flips it again, as two clicks would.
// [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

#include <string>

class PillToggleControl : public iplug::igraphics::IControl
{
public:
  PillToggleControl(const iplug::igraphics::IRECT& bounds, int paramIdx, const char* offLabel,
                    const char* onLabel, const iplug::igraphics::IText& text, float dotScale,
                    const iplug::igraphics::IColor& accent, bool inverted);
  ~PillToggleControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  iplug::igraphics::IColor fill;
  iplug::igraphics::IColor outline;
  iplug::igraphics::IColor litOutline;
  iplug::igraphics::IColor dotColour;
  iplug::igraphics::IColor dotOffColour;
  std::string offLabel;
  std::string onLabel;
  iplug::igraphics::IText text;
  float dotScale;
  bool inverted;
};
