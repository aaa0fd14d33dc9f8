// One drawing call as a control made it, for tests that check what a control draws rather than
// the pixels it leaves. The surface hands each call to its recorder (IGraphics::SetDrawRecorder)
// before drawing it, also when a control's Draw runs outside a frame. Plain value; [main-thread].
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace iplug::igraphics
{

struct DrawCall
{
  enum class Kind
  {
    FillRect,
    DrawRect,
    FillRoundRect,
    DrawRoundRect,
    FillEllipse,
    DrawEllipse,
    DrawArc,
    FillArc,
    DrawLine,
    FillTriangle,
    DrawTriangle,
    Text,
    SVG
  };

  Kind kind = Kind::FillRect;
  IColor colour;
  // The shape's rectangle; for an arc its circle's box; for lines and triangles the points'
  // bounding box (the points themselves are in `points`, x and y in turn).
  IRECT rect;
  std::vector<float> points;
  float radius = 0.f;    // rounded rectangles
  float thickness = 0.f; // outlines, arcs and lines
  float angle1 = 0.f;    // arcs, in degrees
  float angle2 = 0.f;
  std::string text; // text calls
  IText style;      // text calls
  std::optional<IBlend> blend;
};

using DrawRecorder = std::function<void(const DrawCall&)>;

} // namespace iplug::igraphics
