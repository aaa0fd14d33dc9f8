// A vector knob bound to a parameter: a value arc from an anchor angle, a round handle and a
// pointer; dragged vertically or horizontally with a gearing, turned by the wheel (a stepped
// parameter one step a notch), reset to the default by a double click. [main-thread]
#pragma once

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IVStyle.h"

#include <string>

namespace iplug::igraphics
{

class IVKnobControl : public IControl
{
public:
  IVKnobControl(const IRECT& bounds, int paramIdx, const char* label = "",
                const IVStyle& style = DEFAULT_STYLE, bool valueIsEditable = false,
                bool valueInWidget = false, float a1 = -135.f, float a2 = 135.f,
                float aAnchor = -135.f, EDirection direction = EDirection::Vertical,
                double gearing = DEFAULT_GEARING, float trackSize = 2.f);

  void Draw(IGraphics& g) override;
  void OnResize() override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) override;

  virtual IRECT GetKnobDragBounds() { return mWidgetBounds; }
  virtual void DrawWidget(IGraphics& g);
  virtual void DrawHandle(IGraphics& g, const IRECT& bounds);
  virtual void DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy, float radius);
  virtual void DrawPointer(IGraphics& g, float angle, float cx, float cy, float radius);

  const IColor& GetColor(EVColor c) const { return mStyle.colors[c]; }
  const IRECT& GetWidgetBounds() const { return mWidgetBounds; }
  float GetAngle() const;

protected:
  std::string mLabel;
  IVStyle mStyle;
  float mAngle1;
  float mAngle2;
  float mAnchorAngle;
  EDirection mDirection;
  double mGearing;
  float mTrackSize;
  bool mMouseDown = false;
  IRECT mWidgetBounds;
  IRECT mLabelBounds;
  IRECT mValueBounds;
};

} // namespace iplug::igraphics
