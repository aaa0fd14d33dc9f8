// One status line of the stream panel: a coloured dot (accent when live, blinking amber while
// starting or waiting, red on an error, grey when off), the status text and an optional detail.
// It polls its getter every frame and redraws only on change, or to blink. Passphrases in its
// texts are hidden; a line too long for the control is cut in its main text before its detail.
// Display only: it ignores the mouse. [main-thread]
#pragma once

#include "orvane/panel/PanelClock.h"
#include "orvane/panel/StateLine.h"
#include "platform/igraphics/IControl.h"

#include <functional>

namespace stream_panel
{

class StateLineControl : public iplug::igraphics::IControl
{
public:
  StateLineControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IText& text,
                   const iplug::igraphics::IText& detail, const iplug::igraphics::IColor& live,
                   std::function<StateLine()> getter, PanelClock clock = {});
  ~StateLineControl() override;

  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;

private:
  iplug::igraphics::IText text;
  iplug::igraphics::IText detail;
  iplug::igraphics::IColor live;
  iplug::igraphics::IColor off;
  iplug::igraphics::IColor amber;
  iplug::igraphics::IColor red;
  std::function<StateLine()> getter;
  StateLine shown;
  bool blinkOn = true;
  PanelClock clock;
};

} // namespace stream_panel
