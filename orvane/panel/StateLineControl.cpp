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
  const std::string shownText =
      fittedText(g, textStyle, redactPassphrase(shown.text), textRect.W());
  if (!shownText.empty())
    g.DrawText(textStyle, shownText.c_str(), textRect, &mBlend);
  if (shown.detail.empty())
    return;
  const float x = textRect.L + textWidth(g, textStyle, shownText) + kDetailGap;
  if (x < mRECT.R)
    drawFittedText(g, detail, std::string(kDetailLead) + redactPassphrase(shown.detail),
                   IRECT(x, mRECT.T, mRECT.R, mRECT.B), &mBlend);
}

} // namespace stream_panel
