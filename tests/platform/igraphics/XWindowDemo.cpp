// A small page in a real X11 window for the window test: a button, a drag area and a text field
// that report what reached them on standard output, one line per event (positions and moves in
// design points). Arguments: seconds to run, draw scale.
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/XlibWindow.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using namespace iplug::igraphics;

const IColor kButtonColour(255, 233, 21, 90);
const IColor kAreaColour(255, 0, 184, 255);
const IColor kFieldColour(255, 30, 30, 30);

// Flushes after every line so a process reading the pipe sees each event as it happens, not when
// the buffer fills or the program exits.
void report(const std::string& line)
{
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class Button : public IControl
{
public:
  using IControl::IControl;
  void Draw(IGraphics& g) override { g.FillRect(kButtonColour, mRECT); }
  void OnMouseDown(float x, float y, const IMouseMod& mod) override
  {
    // Only left-button presses are reported; int() truncates toward zero, so a press at (45.8,
    // 30.2) prints "click 45 30".
    if (mod.L)
      report("click " + std::to_string(int(x)) + " " + std::to_string(int(y)));
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { report("double"); }
};

class DragArea : public IControl
{
public:
  using IControl::IControl;
  void Draw(IGraphics& g) override { g.FillRect(kAreaColour, mRECT); }
  // Each press restarts the totals, so the release reports only that press's movement.
  void OnMouseDown(float, float, const IMouseMod&) override { mX = mY = 0; }
  // Sums the per-event deltas rather than positions, so the report is the net move from press to
  // release: moves of (3, -1) then (2.4, 0) total (5.4, -1).
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override
  {
    mX += dX;
    mY += dY;
  }
  void OnMouseUp(float, float, const IMouseMod&) override
  {
    // lround rounds halves away from zero, so the total (5.4, -1) prints "drag 5 -1", and 2.5
    // would print 3.
    report("drag " + std::to_string(int(std::lround(mX))) + " " +
           std::to_string(int(std::lround(mY))));
  }
  // Reports a lost capture; the totals stay as they are until the next press resets them.
  void OnMouseCaptureLost() override { report("lost"); }

private:
  float mX = 0;
  float mY = 0;
};

class Field : public IControl
{
public:
  using IControl::IControl;
  void Draw(IGraphics& g) override
  {
    g.FillRect(kFieldColour, mRECT);
    g.DrawText(IText(12, COLOR_WHITE, nullptr, EAlign::Near), mValue.c_str(), mRECT);
  }
  void OnMouseDown(float, float, const IMouseMod&) override
  {
    // Limits the entry to a length of 8 before opening it over the field, seeded with the current
    // text.
    SetTextEntryLength(8);
    GetUI()->CreateTextEntry(*this, IText(12, COLOR_WHITE, nullptr, EAlign::Near), mRECT,
                             mValue.c_str());
  }
  void OnTextEntryCompletion(const char* str, int) override
  {
    // A null string means the entry was cancelled: the old text stays and the line says
    // "(cancelled)".
    if (str)
      mValue = str;
    report(std::string("entry ") + (str ? str : "(cancelled)"));
    SetDirty(false);
  }

private:
  std::string mValue = "old";
};

} // namespace

int main(int argc, char** argv)
{
  // atoi gives 0 for a non-number, so the deadline is already reached and the loop below runs no
  // pump at all.
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const float scale = argc > 2 ? float(std::atof(argv[2])) : 1.f;
  iplug::igraphics::test::TestDelegate delegate;
  IGraphics g(delegate, 300, 200, 60, scale);
  g.AddResourcePath("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF");
  g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  g.AttachPanelBackground(IColor(255, 10, 10, 10));
  g.AttachControl(new Button(IRECT(20, 20, 120, 60)));
  g.AttachControl(new DragArea(IRECT(140, 20, 280, 180)));
  g.AttachControl(new Field(IRECT(20, 80, 120, 100)));
  // A null window is reported as "no display" with exit status 1.
  auto window = XlibWindow::open(g, "Orvane window test");
  if (!window)
  {
    report("no display");
    return 1;
  }
  // The first line printed once the window is open, carrying its X window id.
  report("ready " + std::to_string(window->windowId()));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Runs until the time is up or pump returns false; pump does all the work, so the body is empty.
  while (std::chrono::steady_clock::now() < end && window->pump(50))
  {
  }
  report("closed");
  return 0;
}
