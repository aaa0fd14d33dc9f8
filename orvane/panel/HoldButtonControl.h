// A small outlined button that reports being held: true on a press, false when the press ends,
// whether by a release (anywhere), a capture the window lost, or the button going away with
// the page. The editor reveals the SRT passphrase while it is held. Everything here is
// [main-thread].
#pragma once

#include "platform/igraphics/IControl.h"

#include <functional>
#include <string>

namespace stream_panel
{

class HoldButtonControl : public iplug::igraphics::IControl
{
public:
  using IColor = iplug::igraphics::IColor;

  // An empty onHold makes a button that only draws.
  HoldButtonControl(iplug::igraphics::IRECT bounds, const char* label, iplug::igraphics::IText text,
                    std::function<void(bool)> onHold);
  ~HoldButtonControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseCaptureLost() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

  bool isPressed() const { return pressed; }

  IColor outline{56, 250, 250, 250};
  IColor pressedFill{30, 250, 250, 250};

private:
  void hold(bool held);

  std::string label;
  iplug::igraphics::IText text;
  std::function<void(bool)> onHold;
  bool pressed = false;
};

} // namespace stream_panel
