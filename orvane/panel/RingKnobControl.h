// The level, buffer and bit-rate knob: the framework's vector knob with a faint ring over its
// whole sweep behind the value arc, so that its travel stays visible at low values.
// [main-thread]
#pragma once

#include "platform/igraphics/IVKnobControl.h"

class RingKnobControl : public iplug::igraphics::IVKnobControl
{
public:
  static constexpr float kStartAngle = -135.f;
  static constexpr float kEndAngle = 135.f;
  static constexpr double kGearing = 4.0;
  static constexpr float kTrackSize = 2.f;
  static constexpr float kWidgetFraction = 0.92f;
  static constexpr iplug::igraphics::IColor kRing{36, 250, 250, 250};
  static constexpr iplug::igraphics::IColor kHandle{255, 19, 19, 19};
  static constexpr iplug::igraphics::IColor kPressedHandle{255, 34, 34, 34};
  static constexpr iplug::igraphics::IColor kPointer{255, 250, 250, 250};

  // The page's knob look: a dark handle with a white pointer, no label, value, frame or shadow,
  // and the value arc in the accent.
  static iplug::igraphics::IVStyle pageStyle(const iplug::igraphics::IColor& accent);

  RingKnobControl(const iplug::igraphics::IRECT& bounds, int paramIdx,
                  const iplug::igraphics::IVStyle& style,
                  const iplug::igraphics::IColor& ring = kRing, const char* label = "",
                  bool valueIsEditable = false, bool valueInWidget = false, float a1 = kStartAngle,
                  float a2 = kEndAngle, float aAnchor = kStartAngle,
                  iplug::igraphics::EDirection direction = iplug::igraphics::EDirection::Vertical,
                  double gearing = kGearing, float trackSize = kTrackSize);
  ~RingKnobControl() override;

  void DrawIndicatorTrack(iplug::igraphics::IGraphics& g, float angle, float cx, float cy,
                          float radius) override;

private:
  iplug::igraphics::IColor ring;
};
