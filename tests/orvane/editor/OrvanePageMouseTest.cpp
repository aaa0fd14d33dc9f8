// The page's controls in a person's hands: what a double click does on each kind of control, and
// what the wheel does on a knob of choices and on a continuous one, read back from the parameters
// and from what the host was told.
#include "orvane/Orvane.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/orvane/editor/RecordedOrvane.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;

const IMouseMod kLeft(true);

// A fresh instance with its page open on a headless surface.
class OpenPage
{
public:
  OpenPage()
  {
    g = static_cast<IGraphics*>(plug.OpenWindow(nullptr));
    g->SetPlatform(&responder);
    idle();
  }
  ~OpenPage()
  {
    g->SetPlatform(nullptr);
    plug.CloseWindow();
  }

  // One idle tick and one frame: a rebuild the page asked for happens here.
  void idle()
  {
    plug.OnIdle();
    g->OnFrame();
  }
  // A double click as the window delivers it: a click, then the second press as a double click.
  void doubleClick(float x, float y)
  {
    g->OnMouseDown(x, y, kLeft);
    g->OnMouseUp(x, y, kLeft);
    idle();
    g->OnMouseDblClick(x, y, kLeft);
    g->OnMouseUp(x, y, kLeft);
    idle();
  }
  double value(int param) const { return plug.GetParam(param)->Value(); }

  orvane::test::RecordedOrvane plug;
  iplug::igraphics::ScriptedResponder responder;
  IGraphics* g = nullptr;
};

// A segment takes the one under the pointer and a pill ends where two clicks take it; a knob
// returns to its default, a typed caption opens its entry and the corner returns the page to 1x.
TEST(PageMouse, ADoubleClickDoesWhatItsControlPromises)
{
  const struct
  {
    const char* name;
    float x, y;
    std::function<void(OpenPage&)> before;
    std::function<void(const OpenPage&)> after;
  } cases[] = {
      {"LISTENER", 519, 243, nullptr,
       [](const OpenPage& p)
       {
         EXPECT_EQ(p.value(Orvane::kParamSrtMode), 1.0);
       }},
      {"PCM", 741, 243, nullptr,
       [](const OpenPage& p)
       {
         EXPECT_EQ(p.value(Orvane::kParamSrtCodec), 1.0);
       }},
      {"CALLER", 435, 243, [](OpenPage& p) { p.plug.GetParam(Orvane::kParamSrtMode)->Set(1); },
       [](const OpenPage& p)
       {
         EXPECT_EQ(p.value(Orvane::kParamSrtMode), 0.0);
       }},
      {"bypass pill while bypassed", 799, 62,
       [](OpenPage& p) { p.plug.GetParam(Orvane::kParamBypass)->Set(1); },
       [](const OpenPage& p)
       {
         EXPECT_EQ(p.value(Orvane::kParamBypass), 1.0);
       }},
      {"NDI pill while on", 316, 120, nullptr,
       [](const OpenPage& p)
       {
         EXPECT_EQ(p.value(Orvane::kParamNdi), 1.0);
       }},
      {"NDI level knob", 70, 424,
       [](OpenPage& p) { p.plug.GetParam(Orvane::kParamNdiLevel)->Set(-12.0); },
       [](const OpenPage& p)
       {
         EXPECT_EQ(p.value(Orvane::kParamNdiLevel), 0.0);
       }},
      {"NDI level caption", 70, 487,
       [](OpenPage& p) { p.plug.GetParam(Orvane::kParamNdiLevel)->Set(-12.0); },
       [](const OpenPage& p)
       {
         EXPECT_TRUE(p.g->IsTextEntryOpen());
         EXPECT_EQ(p.value(Orvane::kParamNdiLevel), -12.0);
       }},
      {"corner", 872, 554, [](OpenPage& p) { p.g->Resize(880, 562, 1.5f); },
       [](const OpenPage& p)
       {
         EXPECT_EQ(p.g->GetDrawScale(), 1.f);
       }},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    OpenPage page;
    if (c.before)
      c.before(page);
    page.idle();
    page.doubleClick(c.x, c.y);
    c.after(page);
    EXPECT_TRUE(page.plug.openGestures().empty());
  }
}

// The SRT pill's double click is two switchings, each one host gesture: on, then off again.
TEST(PageMouse, ADoubleClickOnAPillTellsTheHostTwoClicks)
{
  OpenPage page;
  page.plug.host.clear();
  page.doubleClick(804, 120);
  EXPECT_FALSE(page.plug.GetParam(Orvane::kParamSrt)->Bool());
  EXPECT_EQ(page.plug.host, (std::vector<std::string>{"begin 4", "send 4 1", "end 4", "begin 4",
                                                      "send 4 0", "end 4"}));
}

// Each notch of the wheel over the bit-rate knob moves one choice, up to the last one and back
// to "auto", however many notches come, with one host gesture a notch; the level knob keeps its
// small steps.
TEST(PageMouse, TheWheelStepsTheBitRateKnobAndNudgesTheLevel)
{
  OpenPage page;
  std::vector<int> seen;
  for (const float delta : {1.f, -1.f})
  {
    for (int notch = 0; notch < 40; ++notch)
    {
      page.plug.host.clear();
      page.g->OnMouseWheel(630, 424, IMouseMod(), delta);
      page.idle();
      ASSERT_EQ(page.plug.host.size(), 3u) << notch;
      EXPECT_EQ(page.plug.host.front(), "begin 7");
      EXPECT_EQ(page.plug.host.back(), "end 7");
      const int choice = page.plug.GetParam(Orvane::kParamSrtBitrate)->Int();
      if (seen.empty() || seen.back() != choice)
        seen.push_back(choice);
    }
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 3, 2, 1, 0}));

  page.plug.host.clear();
  page.g->OnMouseWheel(70, 424, IMouseMod(), 1.f);
  page.idle();
  EXPECT_NEAR(page.value(Orvane::kParamNdiLevel), 0.72, 1e-9); // 1% of -60..12 dB
  EXPECT_EQ(page.plug.host, (std::vector<std::string>{"begin 2", "send 2 1", "end 2"}));
}

} // namespace
