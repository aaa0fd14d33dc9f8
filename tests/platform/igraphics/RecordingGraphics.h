// A drawing surface for control tests that records every drawing call a control makes, one line
// each ("DrawArc (36,250,250,250) 30,30 r26 -135..135 th2"), and still draws it. Calls that the
// surface makes inside another call (a circle is drawn as an ellipse) are not recorded twice.
#pragma once

#include "platform/igraphics/IGraphics.h"

#include <cstdio>
#include <string>
#include <vector>

namespace iplug::igraphics::test
{

// Each override builds its line with note() first and only then raises the Nested guard before
// calling the IGraphics version. Swapping those two steps would raise mDepth before note() runs
// and drop the line.
class RecordingGraphics : public IGraphics
{
public:
  using IGraphics::IGraphics;

  // Lines only accumulate here; record() is the only member that empties it.
  std::vector<std::string> calls;

  // Records what draw() makes the control draw, without the rest of the page.
  template <class F>
  std::vector<std::string> record(F&& draw)
  {
    calls.clear();
    draw();
    return calls;
  }

  // Alpha comes first, so IColor(36, 250, 250, 250) prints as "(36,250,250,250)".
  static std::string colour(const IColor& c)
  {
    return "(" + std::to_string(c.A) + "," + std::to_string(c.R) + "," + std::to_string(c.G) + "," +
           std::to_string(c.B) + ")";
  }
  // "%g" drops trailing zeros and keeps six significant digits: 2.f gives "2", 1.5f gives "1.5"
  // and -135 gives "-135", while 0.1234567 is cut to "0.123457". Lines for values that differ only
  // beyond that precision look the same.
  static std::string num(float v)
  {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    return buffer;
  }
  // Left, top, right, bottom in square brackets, for example "[8,8,38,28]".
  static std::string rect(const IRECT& r)
  {
    return "[" + num(r.L) + "," + num(r.T) + "," + num(r.R) + "," + num(r.B) + "]";
  }

  void FillRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr) override
  {
    note("FillRect " + colour(c) + " " + rect(r), blend);
    Nested n(*this);
    IGraphics::FillRect(c, r, blend);
  }
  void DrawRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr,
                float th = 1.f) override
  {
    note("DrawRect " + colour(c) + " " + rect(r) + " th" + num(th), blend);
    Nested n(*this);
    IGraphics::DrawRect(c, r, blend, th);
  }
  void FillRoundRect(const IColor& c, const IRECT& r, float radius,
                     const IBlend* blend = nullptr) override
  {
    note("FillRoundRect " + colour(c) + " " + rect(r) + " r" + num(radius), blend);
    Nested n(*this);
    IGraphics::FillRoundRect(c, r, radius, blend);
  }
  void DrawRoundRect(const IColor& c, const IRECT& r, float radius, const IBlend* blend = nullptr,
                     float th = 1.f) override
  {
    note("DrawRoundRect " + colour(c) + " " + rect(r) + " r" + num(radius) + " th" + num(th),
         blend);
    Nested n(*this);
    IGraphics::DrawRoundRect(c, r, radius, blend, th);
  }
  void FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr) override
  {
    note("FillEllipse " + colour(c) + " " + rect(r), blend);
    Nested n(*this);
    IGraphics::FillEllipse(c, r, blend);
  }
  void DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr,
                   float th = 1.f) override
  {
    note("DrawEllipse " + colour(c) + " " + rect(r) + " th" + num(th), blend);
    Nested n(*this);
    IGraphics::DrawEllipse(c, r, blend, th);
  }
  void FillCircle(const IColor& c, float cx, float cy, float r,
                  const IBlend* blend = nullptr) override
  {
    note("FillCircle " + colour(c) + " " + num(cx) + "," + num(cy) + " r" + num(r), blend);
    Nested n(*this);
    IGraphics::FillCircle(c, cx, cy, r, blend);
  }
  void DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend = nullptr,
                  float th = 1.f) override
  {
    note("DrawCircle " + colour(c) + " " + num(cx) + "," + num(cy) + " r" + num(r) + " th" +
             num(th),
         blend);
    Nested n(*this);
    IGraphics::DrawCircle(c, cx, cy, r, blend, th);
  }
  void DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
               const IBlend* blend = nullptr, float th = 1.f) override
  {
    note("DrawArc " + colour(c) + " " + num(cx) + "," + num(cy) + " r" + num(r) + " " + num(a1) +
             ".." + num(a2) + " th" + num(th),
         blend);
    Nested n(*this);
    IGraphics::DrawArc(c, cx, cy, r, a1, a2, blend, th);
  }
  void FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
               const IBlend* blend = nullptr) override
  {
    note("FillArc " + colour(c) + " " + num(cx) + "," + num(cy) + " r" + num(r) + " " + num(a1) +
             ".." + num(a2),
         blend);
    Nested n(*this);
    IGraphics::FillArc(c, cx, cy, r, a1, a2, blend);
  }
  void DrawLine(const IColor& c, float x1, float y1, float x2, float y2,
                const IBlend* blend = nullptr, float th = 1.f) override
  {
    note("DrawLine " + colour(c) + " " + num(x1) + "," + num(y1) + " " + num(x2) + "," + num(y2) +
             " th" + num(th),
         blend);
    Nested n(*this);
    IGraphics::DrawLine(c, x1, y1, x2, y2, blend, th);
  }
  void DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin, float rMax,
                      const IBlend* blend = nullptr, float th = 1.f) override
  {
    note("DrawRadialLine " + colour(c) + " " + num(cx) + "," + num(cy) + " a" + num(angle) + " r" +
             num(rMin) + ".." + num(rMax) + " th" + num(th),
         blend);
    Nested n(*this);
    IGraphics::DrawRadialLine(c, cx, cy, angle, rMin, rMax, blend, th);
  }
  void FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr) override
  {
    note("FillTriangle " + colour(c) + " " + num(x1) + "," + num(y1) + " " + num(x2) + "," +
             num(y2) + " " + num(x3) + "," + num(y3),
         blend);
    Nested n(*this);
    IGraphics::FillTriangle(c, x1, y1, x2, y2, x3, y3, blend);
  }
  void DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr, float th = 1.f) override
  {
    note("DrawTriangle " + colour(c) + " " + num(x1) + "," + num(y1) + " " + num(x2) + "," +
             num(y2) + " " + num(x3) + "," + num(y3) + " th" + num(th),
         blend);
    Nested n(*this);
    IGraphics::DrawTriangle(c, x1, y1, x2, y2, x3, y3, blend, th);
  }
  void DrawText(const IText& text, const char* str, const IRECT& bounds,
                const IBlend* blend = nullptr) override
  {
    // Indexed by int(text.mAlign), so that value must be 0, 1 or 2, meaning near, centre and far
    // in that order. The vertical alignment is not recorded.
    static const char* const kAligns[] = {"near", "centre", "far"};
    // A null string is recorded as empty quotes, but it is still passed on unchanged to
    // IGraphics::DrawText.
    note("DrawText '" + std::string(str ? str : "") + "' " + text.mFont + " " + num(text.mSize) +
             " " + colour(text.mFGColor) + " " + kAligns[int(text.mAlign)] + " " + rect(bounds),
         blend);
    Nested n(*this);
    IGraphics::DrawText(text, str, bounds, blend);
  }
  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr) override
  {
    // Only the bounds are recorded, so draws of two different SVGs into the same rectangle give
    // the same line.
    note("DrawSVG " + rect(bounds), blend);
    Nested n(*this);
    IGraphics::DrawSVG(svg, bounds, blend);
  }

private:
  // The destructor undoes the increment when the forwarded call returns or throws. Calls nested
  // several levels deep count up and back down again.
  struct Nested
  {
    explicit Nested(RecordingGraphics& g)
        : mG(g)
    {
      ++mG.mDepth;
    }
    ~Nested() { --mG.mDepth; }
    RecordingGraphics& mG;
  };

  void note(std::string line, const IBlend* blend)
  {
    // Any call made while a recorded call is still running is skipped, whatever its kind.
    if (mDepth > 0)
      return;
    // A blend adds only its weight, and only when it differs from the default method with weight
    // 1. A default blend therefore records like a null one, and IBlend(Default, 0.5f) adds "
    // blend0.5". Two blends that differ only in method record the same.
    if (blend && (blend->mMethod != EBlend::Default || blend->mWeight != 1.f))
      line += " blend" + num(blend->mWeight);
    calls.push_back(std::move(line));
  }

  // Zero outside every recorded call; note() appends lines only at zero.
  int mDepth = 0;
};

} // namespace iplug::igraphics::test
