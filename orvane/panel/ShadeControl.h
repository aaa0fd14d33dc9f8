// A translucent veil over a panel while its getter says so (an output switched off, the plug-in
// bypassed). It polls its getter every frame and redraws only on change. It ignores the mouse, so
// the controls under it stay usable. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

#include <functional>

namespace stream_panel
{

class ShadeControl : public iplug::igraphics::IControl
{
public:
  ShadeControl(const iplug::igraphics::IRECT& bounds, std::function<bool()> getter);
  ~ShadeControl() override;

  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;

private:
  std::function<bool()> getter;
  bool shown = false;
  iplug::igraphics::IColor veil;
};

} // namespace stream_panel
