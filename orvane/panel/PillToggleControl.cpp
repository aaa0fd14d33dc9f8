/*
 * Draws a pill-shaped two-state switch and flips its bound parameter on each press. Draw reads the
 * value to choose the label, the dot colour and the outline colour. The inverted flag swaps which
 * state counts as lit, while the label always follows the value itself.
 */
#include "orvane/panel/PillToggleControl.h"

#include "orvane/panel/FittedText.h"
#include "orvane/panel/PanelColours.h"
#include "platform/igraphics/IGraphics.h"

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

// A value above one half counts as on, so the 0.0 and 1.0 that OnMouseDown writes read as off and
// on.
constexpr double kOnAbove = 0.5;
constexpr float kDotDiameter = 5.f;
constexpr float kDotInset = 0.6f; // of the corner radius
constexpr int kOpaque = 255;

} // namespace

PillToggleControl::PillToggleControl(const IRECT& bounds, int paramIdx, const char* offLabel,
                                     const char* onLabel, const IText& text, float dotScale,
                                     const IColor& accent, bool inverted)
    : IControl(bounds, paramIdx)
    , fill(stream_panel::kPanelCard)
    , outline(stream_panel::kPanelOffGrey)
    , litOutline(stream_panel::kPanelDim)
    , dotColour(accent.WithAlpha(kOpaque))
    , dotOffColour(stream_panel::kPanelOffGrey)
    , offLabel(offLabel ? offLabel : "")
    , onLabel(onLabel ? onLabel : "")
    , text(text)
    , dotScale(dotScale)
    , inverted(inverted)
{
}

PillToggleControl::~PillToggleControl() = default;

void PillToggleControl::OnMouseDown(float, float, const IMouseMod&)
{
  // Only 0 or 1 is ever written, so a value that somehow lies between the two snaps to one end on
  // the next press.
  SetValue(GetValue() > kOnAbove ? 0.0 : 1.0);
  SetDirty(true);
}

void PillToggleControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  OnMouseDown(x, y, mod);
}

void PillToggleControl::Draw(IGraphics& g)
{
  const IRECT& r = mRECT;
  // Taking half the height as the radius gives the pill fully round ends.
  const float radius = r.H() / 2;
  const bool on = GetValue() > kOnAbove;
  // Example: a parameter that is on, with inverted set to true, gives lit = false, so an inverted
  // pill shows the grey dot while its parameter is on.
  const bool lit = on != inverted;
  g.FillRoundRect(fill, r, radius, &mBlend);
  g.DrawRoundRect(lit ? litOutline : outline, r, radius, &mBlend, 1.f);
  const float d = kDotDiameter * dotScale;
  // The dot sits 0.6 of the radius in from the left edge. For a pill 20 points high, the radius is
  // 10 and the inset is 6, so a dotScale of 1 gives a 5-point dot running from L+6 to L+11.
  const float p = kDotInset * radius;
  const float midY = r.MH();
  g.FillEllipse(lit ? dotColour : dotOffColour,
                IRECT(r.L + p, midY - d / 2, r.L + p + d, midY + d / 2), &mBlend);
  // The label fills the rest of the width, from the dot's right edge to the same inset on the
  // right. It is cut with "…" when it is too wide.
  stream_panel::drawFittedText(g, text, on ? onLabel : offLabel,
                               IRECT(r.L + p + d, r.T, r.R - p, r.B));
}
