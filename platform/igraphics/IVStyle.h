// The look of the vector controls: which parts they draw, their proportions and their colours.
// A plain value; any thread.
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

#include <array>

namespace iplug::igraphics
{

// Indexes IVStyle::colors; kNumVColors, which is 9, sizes the array and is not a colour itself.
enum EVColor
{
  kBG,
  kFG,
  kPR,
  kFR,
  kHL,
  kSH,
  kX1,
  kX2,
  kX3,
  kNumVColors
};

enum class EDirection
{
  Vertical,
  Horizontal
};

constexpr double DEFAULT_GEARING = 4.0;

struct IVStyle
{
  bool hideCursor = true;
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  float roundness = 0.f;
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  // The knob multiplies the shorter side of its widget area by this to get its square's side.
  float widgetFrac = 1.f;
  // The order matches EVColor, so colors[kFR] is DEFAULT_FRCOLOR.
  std::array<IColor, kNumVColors> colors{DEFAULT_BGCOLOR, DEFAULT_FGCOLOR, DEFAULT_PRCOLOR,
                                         DEFAULT_FRCOLOR, DEFAULT_HLCOLOR, DEFAULT_SHCOLOR,
                                         DEFAULT_X1COLOR, DEFAULT_X2COLOR, DEFAULT_X3COLOR};
  // The label is top-aligned and the value bottom-aligned, so in the knob each hugs the outer edge
  // of its strip.
  IText labelText{kDefaultTextSize, DEFAULT_TEXT_FGCOLOR, nullptr, EAlign::Center, EVAlign::Top};
  IText valueText{kDefaultTextSize, DEFAULT_TEXT_FGCOLOR, nullptr, EAlign::Center, EVAlign::Bottom};

  IVStyle WithHideCursor(bool v) const
  {
    return with([&](IVStyle& s) { s.hideCursor = v; });
  }
  IVStyle WithShowLabel(bool v) const
  {
    return with([&](IVStyle& s) { s.showLabel = v; });
  }
  IVStyle WithShowValue(bool v) const
  {
    return with([&](IVStyle& s) { s.showValue = v; });
  }
  IVStyle WithDrawFrame(bool v) const
  {
    return with([&](IVStyle& s) { s.drawFrame = v; });
  }
  IVStyle WithDrawShadows(bool v) const
  {
    return with([&](IVStyle& s) { s.drawShadows = v; });
  }
  IVStyle WithRoundness(float v) const
  {
    return with([&](IVStyle& s) { s.roundness = v; });
  }
  IVStyle WithFrameThickness(float v) const
  {
    return with([&](IVStyle& s) { s.frameThickness = v; });
  }
  IVStyle WithWidgetFrac(float v) const
  {
    return with([&](IVStyle& s) { s.widgetFrac = v; });
  }
  IVStyle WithColor(EVColor i, const IColor& c) const
  {
    return with([&](IVStyle& s) { s.colors[i] = c; });
  }
  IVStyle WithLabelText(const IText& t) const
  {
    return with([&](IVStyle& s) { s.labelText = t; });
  }
  IVStyle WithValueText(const IText& t) const
  {
    return with([&](IVStyle& s) { s.valueText = t; });
  }

private:
  // Copies this style, applies the single change, and returns the copy; every With method leaves
  // the original untouched.
  template <class F>
  IVStyle with(F&& f) const
  {
    IVStyle s = *this;
    f(s);
    return s;
  }
};

// Being inline, it is one object shared by every file that includes this header, and the knob
// constructor uses it as its default style.
inline const IVStyle DEFAULT_STYLE{};

} // namespace iplug::igraphics
