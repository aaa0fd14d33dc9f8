/*
 * Provides the page's knob style, and a vector knob that draws a ring over the whole sweep beneath
 * the framework's own value track.
 */
#include "orvane/panel/RingKnobControl.h"

#include "platform/igraphics/IGraphics.h"

#include <algorithm>

using iplug::igraphics::COLOR_TRANSPARENT;
using iplug::igraphics::EDirection;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IVStyle;

IVStyle RingKnobControl::pageStyle(const IColor& accent)
{
  // The transparent background leaves only the handle, the pointer and the arcs visible on the
  // page.
  return iplug::igraphics::DEFAULT_STYLE.WithHideCursor(false)
      .WithShowLabel(false)
      .WithShowValue(false)
      .WithDrawFrame(false)
      .WithDrawShadows(false)
      .WithWidgetFrac(kWidgetFraction)
      .WithColor(iplug::igraphics::kBG, COLOR_TRANSPARENT)
      .WithColor(iplug::igraphics::kFG, kHandle)
      .WithColor(iplug::igraphics::kPR, kPressedHandle)
      .WithColor(iplug::igraphics::kFR, kPointer)
      .WithColor(iplug::igraphics::kX1, accent);
}

RingKnobControl::RingKnobControl(const IRECT& bounds, int paramIdx, const IVStyle& style,
                                 const IColor& ring, const char* label, bool valueIsEditable,
                                 bool valueInWidget, float a1, float a2, float aAnchor,
                                 EDirection direction, double gearing, float trackSize)
    : IVKnobControl(bounds, paramIdx, label, style, valueIsEditable, valueInWidget, a1, a2, aAnchor,
                    direction, gearing, trackSize)
    , ring(ring)
{
}

RingKnobControl::~RingKnobControl() = default;

void RingKnobControl::DrawIndicatorTrack(IGraphics& g, float angle, float cx, float cy,
                                         float radius)
{
  // A track size of zero or less draws no ring. Otherwise the ring runs from the smaller of the
  // two angles to the larger, so with the defaults it spans -135 to 135 whatever the knob's
  // direction, drawn at the track's width.
  if (mTrackSize > 0.f)
    g.DrawArc(ring, cx, cy, radius, std::min(mAngle1, mAngle2), std::max(mAngle1, mAngle2), &mBlend,
              mTrackSize);
  // The framework's track is drawn after the ring, so the value arc lies on top of it.
  IVKnobControl::DrawIndicatorTrack(g, angle, cx, cy, radius);
}
