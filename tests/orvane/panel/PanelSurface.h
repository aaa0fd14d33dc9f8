// A headless surface for the stream panel's controls: the page's fonts, a delegate with a few
// parameters, a scripted responder, a record of every drawing call and a clock that moves only
// when a test moves it.
#pragma once

#include "orvane/panel/PanelClock.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace iplug::igraphics
{

inline void PrintTo(const IRECT& r, std::ostream* os)
{
  *os << "[" << r.L << ", " << r.T << ", " << r.R << ", " << r.B << "]";
}
inline void PrintTo(const IColor& c, std::ostream* os)
{
  *os << "(" << c.A << ", " << c.R << ", " << c.G << ", " << c.B << ")";
}

} // namespace iplug::igraphics

namespace stream_panel::test
{

using iplug::igraphics::COLOR_TRANSPARENT;
using iplug::igraphics::DrawCall;
using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using iplug::igraphics::ScriptedResponder;

inline const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted";

// The page's text styles.
inline IText style(float size, const IColor& colour, EAlign align = EAlign::Near)
{
  return IText(size, colour, "Roboto-Regular", align);
}

// Rectangles equal to a thousandth of a point (sums of float widths differ in the last bits).
inline ::testing::AssertionResult sameRect(const IRECT& a, const IRECT& b)
{
  constexpr float kTolerance = 1e-3f;
  if (std::abs(a.L - b.L) <= kTolerance && std::abs(a.T - b.T) <= kTolerance &&
      std::abs(a.R - b.R) <= kTolerance && std::abs(a.B - b.B) <= kTolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << ::testing::PrintToString(a) << " is not " << ::testing::PrintToString(b);
}

class ManualClock
{
public:
  PanelClock clock()
  {
    return PanelClock([this] { return now; });
  }
  void advanceMs(long long ms) { now += std::chrono::milliseconds(ms); }
  void setMs(long long ms) { now = PanelClock::TimePoint(std::chrono::milliseconds(ms)); }

  PanelClock::TimePoint now{};
};

class PanelSurface : public ::testing::Test
{
protected:
  static constexpr int kWidth = 880;
  static constexpr int kHeight = 562;

  PanelSurface()
      : g(delegate, kWidth, kHeight)
  {
    g.SetPlatform(&responder);
    g.AddResourcePath(kFontDir);
    g.AddResourcePath(kFontDir + "/RobotoTTF");
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g.EnableMouseOver(true);
    g.SetDrawRecorder([this](const DrawCall& c) { calls.push_back(c); });
  }

  template <class C>
  C* attach(C* control)
  {
    return static_cast<C*>(g.AttachControl(control));
  }

  // Runs one frame; true when the page was redrawn. `calls` then holds what was drawn.
  bool frame()
  {
    calls.clear();
    return g.OnFrame();
  }

  // What one control draws now, outside a frame.
  std::vector<DrawCall> drawn(IControl& c)
  {
    calls.clear();
    c.Draw(g);
    return calls;
  }

  std::vector<DrawCall> texts(const std::vector<DrawCall>& from) const
  {
    std::vector<DrawCall> out;
    for (const DrawCall& c : from)
    {
      if (c.kind == DrawCall::Kind::Text)
        out.push_back(c);
    }
    return out;
  }

  float width(const DrawCall& text) const
  {
    IRECT r;
    return g.MeasureText(text.style, text.text.c_str(), r);
  }

  void click(float x, float y, const IMouseMod& mod = IMouseMod(true))
  {
    g.OnMouseDown(x, y, mod);
    g.OnMouseUp(x, y, mod);
  }

  iplug::igraphics::test::TestDelegate delegate;
  ScriptedResponder responder;
  IGraphics g;
  std::vector<DrawCall> calls;
  ManualClock time;
};

} // namespace stream_panel::test
