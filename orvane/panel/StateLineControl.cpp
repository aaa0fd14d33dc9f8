#include "orvane/panel/StateLineControl.h"

#include "orvane/panel/FittedText.h"
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/RedactPassphrase.h"
#include "orvane/panel/SafeCall.h"
#include "platform/igraphics/IGraphics.h"

#include <chrono>

namespace stream_panel
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr float kDotSize = 8.f;
constexpr float kGlowInset = 3.f; // the glow reaches this far beyond the dot on every side
constexpr int kGlowAlpha = 63;
constexpr float kTextLeft = 17.f;
constexpr float kDetailGap = 6.f;
constexpr std::string_view kDetailLead = "\xC2\xB7 ";
constexpr long long kBlinkPeriodMs = 1000;
constexpr long long kBlinkOnMs = 500;
// When not even the detail fits beside the main text's ellipsis, the main text keeps up to this
// share of the line.
constexpr float kCutTextShare = 0.5f;

// The main text and the detail behind its lead, as they fit side by side in `width`.
struct FittedLine
{
  std::string text;
  std::string detail; // with its lead; empty for none
};

// The main text gives way first, so that a detail such as "trying again" is read whole. Both are
// cut only when the detail does not fit even beside the main text's ellipsis.
FittedLine fitLine(const IGraphics& g, const IText& textStyle, const IText& detailStyle,
                   const std::string& text, const std::string& detail, float width)
{
  if (detail.empty())
    return {fittedText(g, textStyle, text, width), {}};
  const std::string lead(kDetailLead);
  const std::string wholeDetail = lead + detail;
  const float detailRoom = kDetailGap + textWidth(g, detailStyle, wholeDetail);
  if (textWidth(g, textStyle, text) + detailRoom <= width)
    return {text, wholeDetail};
  if (textWidth(g, textStyle, std::string(kEllipsis)) + detailRoom <= width)
    return {fittedText(g, textStyle, text, width - detailRoom), wholeDetail};
  FittedLine line{fittedText(g, textStyle, text, width * kCutTextShare), {}};
  const float left =
      width - textWidth(g, textStyle, line.text) - kDetailGap - textWidth(g, detailStyle, lead);
  const std::string cutDetail = left > 0 ? fittedText(g, detailStyle, detail, left) : "";
  if (!cutDetail.empty())
    line.detail = lead + cutDetail;
  return line;
}

} // namespace

StateLineControl::StateLineControl(const IRECT& bounds, const IText& text, const IText& detail,
                                   const IColor& live, std::function<StateLine()> getter,
                                   PanelClock clock)
    : IControl(bounds)
    , text(text)
    , detail(detail)
    , live(live)
    , off(kPanelOffGrey)
    , amber(kPanelAmber)
    , red(kPanelRed)
    , getter(std::move(getter))
    , clock(std::move(clock))
{
  mIgnoreMouse = true;
}

StateLineControl::~StateLineControl() = default;

bool StateLineControl::IsDirty()
{
  StateLine v = safeCall(getter, [this] { return shown; });
  const long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
  const bool blink = (ms % kBlinkPeriodMs + kBlinkPeriodMs) % kBlinkPeriodMs < kBlinkOnMs;
  bool dirty;
  if (v == shown)
    dirty = (v.kind == StateLine::kWaiting && blink != blinkOn) || IControl::IsDirty();
  else
    dirty = true;
  shown = std::move(v);
  blinkOn = blink;
  return dirty;
}

void StateLineControl::Draw(IGraphics& g)
{
  const float midY = mRECT.MH();
  const IRECT dot(mRECT.L, midY - kDotSize / 2, mRECT.L + kDotSize, midY + kDotSize / 2);
  IColor dotColour = off;
  switch (shown.kind)
  {
  case StateLine::kLive:
    dotColour = live;
    break;
  case StateLine::kWaiting:
    dotColour = blinkOn ? amber : off;
    break;
  case StateLine::kError:
    dotColour = red;
    break;
  default:
    break;
  }
  g.FillEllipse(dotColour, dot, &mBlend);
  if (shown.kind == StateLine::kLive)
    g.FillEllipse(live.WithAlpha(kGlowAlpha), dot.GetPadded(kGlowInset), &mBlend);

  const IText textStyle = shown.kind == StateLine::kError ? text.WithFGColor(red) : text;
  const IRECT textRect(mRECT.L + kTextLeft, mRECT.T, mRECT.R, mRECT.B);
  const FittedLine fitted = fitLine(g, textStyle, detail, redactPassphrase(shown.text),
                                    redactPassphrase(shown.detail), textRect.W());
  if (!fitted.text.empty())
    g.DrawText(textStyle, fitted.text.c_str(), textRect, &mBlend);
  if (fitted.detail.empty())
    return;
  const float x = textRect.L + textWidth(g, textStyle, fitted.text) + kDetailGap;
  g.DrawText(detail, fitted.detail.c_str(), IRECT(x, mRECT.T, mRECT.R, mRECT.B), &mBlend);
}

} // namespace stream_panel
