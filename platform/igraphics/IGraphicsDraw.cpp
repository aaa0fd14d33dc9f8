/*
 * Draws Cairo primitives in design points. Each public method returns early without a context,
 * builds a path, then fills or strokes it through setSource, which sets the colour, blend weight
 * and operator. Public angles are degrees clockwise from 12 o'clock; subtracting 90° and
 * converting to radians gives Cairo's angles, which start at 3 o'clock and, with y pointing down,
 * also run clockwise. SVGs render through librsvg into the given bounds, and a weight below 1 goes
 * through an offscreen group.
 */
#include "platform/igraphics/IGraphics.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace iplug::igraphics
{

namespace
{

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.f;
constexpr float kQuarterTurn = 90.f;
constexpr double kChannelMax = 255.0;

void trianglePath(cairo_t* cr, float x1, float y1, float x2, float y2, float x3, float y3)
{
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_line_to(cr, x3, y3);
  cairo_close_path(cr);
}

} // namespace

// ---- drawing

void IGraphics::setSource(const IColor& c, const IBlend* blend)
{
  // The blend weight, clamped to 0..1, scales the alpha: A 255 with weight 0.5 gives alpha 0.5.
  const double weight = blend ? std::clamp(double(blend->mWeight), 0.0, 1.0) : 1.0;
  cairo_set_source_rgba(mContext, c.R / kChannelMax, c.G / kChannelMax, c.B / kChannelMax,
                        c.A / kChannelMax * weight);
  // The operator is set on every call because it stays on the context; otherwise an Add from an
  // earlier draw would carry over.
  cairo_operator_t op = CAIRO_OPERATOR_OVER;
  if (blend && blend->mMethod == EBlend::Add)
    op = CAIRO_OPERATOR_ADD;
  else if (blend && blend->mMethod == EBlend::Multiply)
    op = CAIRO_OPERATOR_MULTIPLY;
  cairo_set_operator(mContext, op);
}

void IGraphics::fillPath(const IColor& c, const IBlend* blend)
{
  setSource(c, blend);
  cairo_fill(mContext);
}

void IGraphics::strokePath(const IColor& c, const IBlend* blend, float th)
{
  setSource(c, blend);
  cairo_set_line_width(mContext, th);
  cairo_stroke(mContext);
}

void IGraphics::roundRectPath(const IRECT& r, float radius)
{
  // The radius is held to half the shorter side: a 40×10 rectangle with radius 8 gets 5, and a
  // negative radius gets 0.
  const float rad = std::clamp(radius, 0.f, 0.5f * std::min(r.W(), r.H()));
  // A new sub-path stops the first arc from being joined by a line to the current point.
  cairo_new_sub_path(mContext);
  // The corners go clockwise from top-right; in Cairo's y-down space, −π/2 points up.
  cairo_arc(mContext, r.R - rad, r.T + rad, rad, -std::numbers::pi / 2, 0);
  cairo_arc(mContext, r.R - rad, r.B - rad, rad, 0, std::numbers::pi / 2);
  cairo_arc(mContext, r.L + rad, r.B - rad, rad, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(mContext, r.L + rad, r.T + rad, rad, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(mContext);
}

void IGraphics::ellipsePath(const IRECT& r)
{
  // A zero size would scale the matrix to zero, which Cairo cannot invert; such an ellipse adds no
  // path.
  if (r.W() <= 0.f || r.H() <= 0.f)
    return;
  // The transform is undone before filling or stroking, so the stroke width is not squashed by the
  // ellipse's scale.
  cairo_save(mContext);
  cairo_translate(mContext, r.MW(), r.MH());
  cairo_scale(mContext, 0.5 * r.W(), 0.5 * r.H());
  cairo_new_sub_path(mContext);
  cairo_arc(mContext, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(mContext);
}

void IGraphics::FillRect(const IColor& c, const IRECT& r, const IBlend* blend)
{
  if (!mContext)
    return;
  cairo_rectangle(mContext, r.L, r.T, r.W(), r.H());
  fillPath(c, blend);
}

void IGraphics::DrawRect(const IColor& c, const IRECT& r, const IBlend* blend, float th)
{
  if (!mContext)
    return;
  // Insetting by half the width keeps the stroke inside r: r from 0 to 10 with th 2 gives a path
  // from 1 to 9, and the stroke covers 0 to 10.
  cairo_rectangle(mContext, r.L + 0.5 * th, r.T + 0.5 * th, r.W() - th, r.H() - th);
  strokePath(c, blend, th);
}

void IGraphics::FillRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend)
{
  if (!mContext)
    return;
  roundRectPath(r, radius);
  fillPath(c, blend);
}

void IGraphics::DrawRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend,
                              float th)
{
  if (!mContext)
    return;
  const float h = 0.5f * th;
  // The path and radius shrink by half the width, so the stroke's outer edge matches r and radius.
  roundRectPath(IRECT(r.L + h, r.T + h, r.R - h, r.B - h), radius - h);
  strokePath(c, blend, th);
}

void IGraphics::FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend)
{
  if (!mContext)
    return;
  ellipsePath(r);
  fillPath(c, blend);
}

void IGraphics::DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend, float th)
{
  if (!mContext)
    return;
  ellipsePath(r);
  strokePath(c, blend, th);
}

void IGraphics::FillCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend)
{
  FillEllipse(c, IRECT(cx - r, cy - r, cx + r, cy + r), blend);
}

void IGraphics::DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend,
                           float th)
{
  DrawEllipse(c, IRECT(cx - r, cy - r, cx + r, cy + r), blend, th);
}

void IGraphics::DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                        const IBlend* blend, float th)
{
  // A span that is empty or reversed draws nothing.
  if (!mContext || a2 <= a1)
    return;
  cairo_new_sub_path(mContext);
  // Example: a1 of 0° becomes −90°, which is −π/2, the top of the circle.
  cairo_arc(mContext, cx, cy, r, (a1 - kQuarterTurn) * kDegreesToRadians,
            (a2 - kQuarterTurn) * kDegreesToRadians);
  strokePath(c, blend, th);
}

void IGraphics::FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
                        const IBlend* blend)
{
  if (!mContext || a2 <= a1)
    return;
  // Starting at the centre and closing the path makes a pie slice, not a segment.
  cairo_move_to(mContext, cx, cy);
  cairo_arc(mContext, cx, cy, r, (a1 - kQuarterTurn) * kDegreesToRadians,
            (a2 - kQuarterTurn) * kDegreesToRadians);
  cairo_close_path(mContext);
  fillPath(c, blend);
}

void IGraphics::DrawLine(const IColor& c, float x1, float y1, float x2, float y2,
                         const IBlend* blend, float th)
{
  if (!mContext)
    return;
  cairo_move_to(mContext, x1, y1);
  cairo_line_to(mContext, x2, y2);
  strokePath(c, blend, th);
}

void IGraphics::DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin,
                               float rMax, const IBlend* blend, float th)
{
  const float a = angle * kDegreesToRadians;
  // With angle 90°, sin is 1 and cos is 0, so the line runs from cx+rMin to cx+rMax along y = cy,
  // pointing right.
  DrawLine(c, cx + rMin * std::sin(a), cy - rMin * std::cos(a), cx + rMax * std::sin(a),
           cy - rMax * std::cos(a), blend, th);
}

void IGraphics::FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                             float y3, const IBlend* blend)
{
  if (!mContext)
    return;
  trianglePath(mContext, x1, y1, x2, y2, x3, y3);
  fillPath(c, blend);
}

void IGraphics::DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3,
                             float y3, const IBlend* blend, float th)
{
  if (!mContext)
    return;
  trianglePath(mContext, x1, y1, x2, y2, x3, y3);
  strokePath(c, blend, th);
}

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  if (!mContext || !svg.IsValid())
    return;
  const RsvgRectangle viewport{bounds.L, bounds.T, bounds.W(), bounds.H()};
  // At full weight the SVG renders directly; otherwise it goes into a group that is painted with
  // that alpha, so its overlapping shapes fade as one.
  const bool weighted = blend && blend->mWeight < 1.f;
  if (weighted)
    cairo_push_group(mContext);
  // The viewport fits the document into bounds.
  rsvg_handle_render_document(svg.handle(), mContext, &viewport, nullptr);
  if (weighted)
  {
    cairo_pop_group_to_source(mContext);
    cairo_paint_with_alpha(mContext, std::clamp(double(blend->mWeight), 0.0, 1.0));
  }
}

} // namespace iplug::igraphics
