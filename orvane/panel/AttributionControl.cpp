/*
 * Draws the trademark notice and the link label as one run, centred in the control's rectangle,
 * and sends clicks on the link to the browser. Draw measures both texts, places them side by side,
 * records where the link landed in linkRect and underlines it. OnMouseDown tests clicks against
 * that recorded rectangle, so the click target follows whatever the last frame drew.
 */
#include "orvane/panel/AttributionControl.h"

#include "platform/igraphics/IGraphics.h"

namespace stream_panel
{

using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr int kOpaque = 255;
constexpr float kUnderlineThickness = 1.f;
const char* const kFont = "Roboto-Regular";

} // namespace

IText AttributionControl::defaultNoticeText()
{
  return IText(kTextSize, kNoticeColour, kFont, EAlign::Center);
}

IText AttributionControl::defaultLinkText()
{
  return IText(kTextSize, kLinkColour, kFont, EAlign::Center);
}

AttributionControl::AttributionControl(const IRECT& bounds, const IText& noticeText,
                                       const IText& linkText)
    : IControl(bounds)
    , noticeText(noticeText)
    , linkText(linkText)
{
}

AttributionControl::~AttributionControl() = default;

void AttributionControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  // Only a left press inside the link's last drawn rectangle opens the site; GetUI() is checked
  // because the control may not be attached to a surface.
  if (mod.L && linkRect.Contains(x, y) && GetUI())
    GetUI()->OpenURL(kLinkUrl);
}

void AttributionControl::Draw(IGraphics& g)
{
  // Both widths are measured against the full rectangle and the run is centred on its mid-x.
  // Example: notice 200, gap 4, link 60 gives a total of 264; centred at 440, the notice starts at
  // 308 and the link at 512.
  IRECT measured = mRECT;
  const float noticeWidth = g.MeasureText(noticeText, kNotice, measured);
  measured = mRECT;
  const float linkWidth = g.MeasureText(linkText, kLinkLabel, measured);
  const float total = noticeWidth + kGap + linkWidth;
  const float x0 = mRECT.MW() - 0.5f * total;

  // Left-aligned from x0 so the notice sits exactly where the measured layout put it.
  g.DrawText(noticeText.WithAlign(EAlign::Near), kNotice, IRECT(x0, mRECT.T, mRECT.R, mRECT.B),
             &mBlend);

  const float linkLeft = x0 + noticeWidth + kGap;
  linkRect = IRECT(linkLeft, mRECT.T, linkLeft + linkWidth, mRECT.B);
  // Hovering anywhere over the control, not only over the link, makes the link and its underline
  // fully opaque.
  const IColor colour = mMouseIsOver ? linkText.mFGColor.WithAlpha(kOpaque) : linkText.mFGColor;
  g.DrawText(linkText.WithFGColor(colour).WithAlign(EAlign::Near), kLinkLabel, linkRect, &mBlend);
  // The underline sits half a text size below the link's vertical middle; at size 10.5 that is
  // 5.25 points.
  const float y = linkRect.MH() + 0.5f * linkText.mSize;
  g.DrawLine(colour, linkRect.L, y, linkRect.R, y, &mBlend, kUnderlineThickness);
}

} // namespace stream_panel
