// The triangle in the page's bottom-right corner: dragging it scales the whole editor between its
// smallest and largest scale (through the surface's resize, which fits the size to the editor's
// rules); a double click returns to the design size. Over it the pointer becomes the diagonal
// resize cursor. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"

class CornerScaleControl : public iplug::igraphics::IControl
{
public:
  static constexpr float kDesignWidth = 880.f;
  static constexpr float kMinScale = 0.75f;
  static constexpr float kMaxScale = 2.f;
  static constexpr iplug::igraphics::IColor kColour{36, 250, 250, 250};
  static constexpr iplug::igraphics::IColor kHoverColour{90, 250, 250, 250};

  explicit CornerScaleControl(const iplug::igraphics::IRECT& bounds,
                              float designWidth = kDesignWidth, float minScale = kMinScale,
                              float maxScale = kMaxScale,
                              const iplug::igraphics::IColor& colour = kColour,
                              const iplug::igraphics::IColor& hoverColour = kHoverColour);
  // Puts back the cursor it replaced, if it still holds it.
  ~CornerScaleControl() override;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY,
                   const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnMouseOut() override;
  void Draw(iplug::igraphics::IGraphics& g) override;

private:
  void restoreCursor();

  float designWidth;
  float minScale;
  float maxScale;
  iplug::igraphics::IColor colour;
  iplug::igraphics::IColor hoverColour;
  float startWidth = 0.f; // window width in points when the drag began
  float drag = 0.f;       // window points dragged since then
  bool cursorSet = false;
  iplug::igraphics::ECursor previousCursor = iplug::igraphics::ECursor::ARROW;
};
