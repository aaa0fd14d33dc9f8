// The dropout counter of one output column: "DROPOUTS", the count (amber once it is not 0) and a
// "Reset" button that lights while the pointer is over it. It polls its count every frame and
// redraws only on change. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

#include <functional>

namespace stream_panel
{

class DropoutsControl : public iplug::igraphics::IControl
{
public:
  DropoutsControl(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IText& label,
                  const iplug::igraphics::IText& count, const iplug::igraphics::IText& button,
                  std::function<unsigned()> getCount, std::function<void()> reset);
  ~DropoutsControl() override;

  // The left button on the "Reset" button calls the reset function; anything else does nothing.
  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
  bool IsDirty() override;

  // Where the "Reset" button lies within `bounds`.
  static iplug::igraphics::IRECT buttonRect(const iplug::igraphics::IRECT& bounds);

private:
  iplug::igraphics::IText labelText;
  iplug::igraphics::IText countText;
  iplug::igraphics::IText buttonText;
  std::function<unsigned()> getCount;
  std::function<void()> reset;
  unsigned shownCount = 0;
  float mouseX = 0.f;
  float mouseY = 0.f;
  iplug::igraphics::IColor amber;
  iplug::igraphics::IColor outline;
  iplug::igraphics::IColor hoverFill;
};

} // namespace stream_panel
