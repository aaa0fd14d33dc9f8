// A headless surface for the stream panel's controls: the page's fonts, a delegate with a few
// parameters, a scripted responder, a record of every drawing call (one line each, as
// RecordingGraphics writes them) and a clock that moves only when a test moves it.
#pragma once

#include "orvane/panel/PanelClock.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/platform/igraphics/RecordingGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace stream_panel::test
{

using iplug::igraphics::COLOR_TRANSPARENT;
using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using iplug::igraphics::ScriptedResponder;
using iplug::igraphics::test::RecordingGraphics;

inline const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted";

inline IText style(float size, const IColor& colour, EAlign align = EAlign::Near)
{
  return IText(size, colour, "Roboto-Regular", align);
}

inline std::string colour(const IColor& c)
{
  return RecordingGraphics::colour(c);
}
inline std::string rect(const IRECT& r)
{
  return RecordingGraphics::rect(r);
}

// The parts of one recorded "DrawText" line.
struct TextCall
{
  std::string text;
  float size = 0.f;
  std::string colour;
  IRECT rect;
};

inline bool isText(const std::string& line)
{
  return line.rfind("DrawText '", 0) == 0;
}

inline TextCall parseText(const std::string& line)
{
  TextCall t;
  const size_t open = line.find('\'');
  const size_t close = line.rfind("' Roboto");
  if (open == std::string::npos || close == std::string::npos || close <= open)
    return t;
  t.text = line.substr(open + 1, close - open - 1);
  char font[64] = {};
  char col[32] = {};
  char align[16] = {};
  std::sscanf(line.c_str() + close + 2, "%63s %f %31s %15s [%f,%f,%f,%f]", font, &t.size, col,
              align, &t.rect.L, &t.rect.T, &t.rect.R, &t.rect.B);
  t.colour = col;
  return t;
}

// The NDI column's text when the runtime is missing from an installed bundle: a path far wider
// than a line of the panel.
inline const std::string kMissingRuntimeText =
    "The NDI runtime inside Orvane could not be loaded (/Users/someone/Library/Audio/Plug-Ins/"
    "Components/Orvane.component/Contents/MacOS/../Frameworks/libndi.dylib: cannot open shared "
    "object file: No such file or directory). Reinstall Orvane.";

// Where wrapped `lines` lose something of `text`: each line must be the text's next part, after
// at most the one space that a break between words takes. Empty when nothing is lost.
inline std::string lostFrom(const std::vector<std::string>& lines, const std::string& text)
{
  size_t at = 0;
  for (const std::string& line : lines)
  {
    if (text.compare(at, line.size(), line) != 0)
      return "line '" + line + "' at byte " + std::to_string(at);
    at += line.size();
    if (at < text.size() && text[at] == ' ')
      ++at;
  }
  return at == text.size() ? "" : "the end from byte " + std::to_string(at);
}

class ManualClock
{
public:
  stream_panel::PanelClock clock()
  {
    return stream_panel::PanelClock([this] { return now; });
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
  }

  template <class C>
  C* attach(C* control)
  {
    return static_cast<C*>(g.AttachControl(control));
  }

  // Runs one frame; true when the page was redrawn. `calls` then holds what was drawn.
  bool frame()
  {
    g.calls.clear();
    const bool redrawn = g.OnFrame();
    calls = g.calls;
    return redrawn;
  }

  // What one control draws now, outside a frame.
  std::vector<std::string> drawn(IControl& c)
  {
    calls = g.record([&] { c.Draw(g); });
    return calls;
  }

  static std::vector<TextCall> texts(const std::vector<std::string>& from)
  {
    std::vector<TextCall> out;
    for (const std::string& line : from)
    {
      if (isText(line))
        out.push_back(parseText(line));
    }
    return out;
  }

  static std::vector<std::string> shapes(const std::vector<std::string>& from)
  {
    std::vector<std::string> out;
    for (const std::string& line : from)
    {
      if (!isText(line))
        out.push_back(line);
    }
    return out;
  }

  // The drawn width of a recorded text.
  float width(const TextCall& t) const
  {
    IRECT r;
    return g.MeasureText(IText(t.size, IColor(), "Roboto-Regular"), t.text.c_str(), r);
  }

  void click(float x, float y, const IMouseMod& mod = IMouseMod(true))
  {
    g.OnMouseDown(x, y, mod);
    g.OnMouseUp(x, y, mod);
  }

  // A double click as the window delivers it: a click, then the second press as a double click.
  void doubleClick(float x, float y, const IMouseMod& mod = IMouseMod(true))
  {
    click(x, y, mod);
    g.OnMouseDblClick(x, y, mod);
    g.OnMouseUp(x, y, mod);
  }

  iplug::igraphics::test::TestDelegate delegate;
  ScriptedResponder responder;
  RecordingGraphics g;
  std::vector<std::string> calls;
  ManualClock time;
};

} // namespace stream_panel::test
