// The page where it can go wrong: a logo drawing without a size, an NDI runtime that is missing,
// and a rebuild that comes while the user holds a control, has a menu open or types.
#include "orvane/Orvane.h"
#include "orvane/panel/FeedNameControl.h"
#include "orvane/panel/FittedText.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ISVGControl.h"
#include "platform/igraphics/ITextControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "telmarro/controls/PresetBarControl.h"
#include "tests/orvane/editor/RecordedOrvane.h"
#include "tests/orvane/panel/PanelSurface.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"
#include "tests/platform/igraphics/RecordingGraphics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace
{

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::ISVGControl;
using iplug::igraphics::ITextControl;

const IMouseMod kLeft(true);

class PageFaults : public ::testing::Test
{
protected:
  PageFaults()
  {
    g = static_cast<IGraphics*>(plug.OpenWindow(nullptr));
    g->SetPlatform(&responder);
    g->OnFrame();
  }
  ~PageFaults() override
  {
    g->SetPlatform(nullptr);
    plug.CloseWindow();
  }

  // The footer's logo or, in its place, the wordmark.
  static IControl* footerMark(const IGraphics& surface)
  {
    for (int i = 0; i < surface.NControls(); ++i)
    {
      IControl* c = surface.GetControl(i);
      auto* text = dynamic_cast<ITextControl*>(c);
      if (dynamic_cast<ISVGControl*>(c) || (text && c->GetRECT() == IRECT(28, 526, 300, 544)))
        return c;
    }
    return nullptr;
  }
  telmarro::controls::PresetBarControl* presetBar() const
  {
    for (int i = 0; i < g->NControls(); ++i)
    {
      if (auto* bar = dynamic_cast<telmarro::controls::PresetBarControl*>(g->GetControl(i)))
        return bar;
    }
    return nullptr;
  }
  bool current(const IControl* c) const
  {
    for (int i = 0; i < g->NControls(); ++i)
    {
      if (g->GetControl(i) == c)
        return true;
    }
    return false;
  }
  // Everything the surface points at is a control of the page it shows now.
  void expectNothingRemovedIsHeld() const
  {
    EXPECT_TRUE(!g->GetMouseCapture() || current(g->GetMouseCapture()));
    EXPECT_TRUE(!g->GetMouseOverControl() || current(g->GetMouseOverControl()));
    EXPECT_TRUE(!g->GetOpenPopupMenu() || current(g->GetOpenPopupMenu()->control));
    EXPECT_TRUE(!g->GetOpenTextEntry() || current(g->GetOpenTextEntry()->control));
  }
  // A new accent asks for a rebuild; the next idle tick performs it.
  bool rebuild()
  {
    IControl* first = g->GetControl(1);
    plug.setAccentIndex((plug.accentIndex() + 1) % 6);
    plug.OnIdleTick();
    return !current(first);
  }

  orvane::test::RecordedOrvane plug;
  iplug::igraphics::ScriptedResponder responder;
  IGraphics* g = nullptr;
};

// A drawing that cannot be placed (missing, unreadable, or of no width or height) gives way to
// the wordmark; one of 110 x 22 units stands 22 points high from the footer's left edge.
TEST_F(PageFaults, LogoWithoutASizeShowsTheWordmark)
{
  const struct
  {
    const char* name;
    const char* svg; // null: no file
    bool drawing;
    IRECT rect;
  } cases[] = {
      {"missing", nullptr, false, {28, 526, 300, 544}},
      {"unreadable", "not a drawing", false, {28, 526, 300, 544}},
      {"zero height",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="110" height="0"><rect width="110" height="22"/></svg>)",
       false,
       {28, 526, 300, 544}},
      {"zero width",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="22"><rect width="110" height="22"/></svg>)",
       false,
       {28, 526, 300, 544}},
      {"110 x 22",
       R"(<svg xmlns="http://www.w3.org/2000/svg" width="110" height="22"><rect width="110" height="22"/></svg>)",
       true,
       {28, 524, 138, 546}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir =
        std::filesystem::path(ORVANE_BINARY_DIR) / "page-logo" / std::to_string(&c - cases);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (c.svg)
      std::ofstream(dir / "orvane-lockup.svg") << c.svg;
    IGraphics surface(plug, 880, 562);
    surface.AddResourcePath(dir.string());
    plug.layout(&surface);
    IControl* mark = footerMark(surface);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(dynamic_cast<ISVGControl*>(mark) != nullptr, c.drawing);
    EXPECT_EQ(mark->GetRECT(), c.rect);
    if (!c.drawing)
    {
      EXPECT_STREQ(static_cast<ITextControl*>(mark)->GetStr(), "ORVANE");
    }
    EXPECT_TRUE(surface.OnFrame());
  }
}

TEST_F(PageFaults, NdiWithoutItsRuntimeSaysSoInTheLineAndTheFeedPanel)
{
  plug.OnIdle();
  ASSERT_TRUE(orvane::srt::test::waitFor(
      [&] { return plug.ndiOutput().state() == orvane::ndi::NdiOutput::kUnavailable; }));
  const stream_panel::StateLine line = plug.ndiStateLine();
  EXPECT_EQ(line.kind, stream_panel::StateLine::kError);
  EXPECT_EQ(line.text, "NDI is unavailable");
  EXPECT_EQ(line.detail, "");
  const stream_panel::FeedName feed = plug.ndiFeedName();
  EXPECT_EQ(feed.name, "Orvane");
  EXPECT_EQ(feed.note, plug.ndiOutput().problem());
  EXPECT_FALSE(feed.note.empty());
  EXPECT_TRUE(feed.problem);
}

// The missing runtime's problem text is read whole in the feed-name panel: no line is cut, none
// is wider than the panel, and none lies over another control of the page.
TEST_F(PageFaults, TheMissingRuntimeTextIsShownWholeAndKeepsOffItsNeighbours)
{
  plug.OnIdle();
  ASSERT_TRUE(orvane::srt::test::waitFor(
      [&] { return plug.ndiOutput().state() == orvane::ndi::NdiOutput::kUnavailable; }));
  g->OnFrame();
  const std::string problem = plug.ndiOutput().problem();
  ASSERT_NE(problem.find("/Frameworks/libndi"), std::string::npos) << problem;

  iplug::igraphics::test::RecordingGraphics recorder(plug, 880, 562);
  recorder.AddResourcePath(stream_panel::test::kFontDir);
  recorder.AddResourcePath(stream_panel::test::kFontDir + "/RobotoTTF");
  recorder.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
  IControl* panel = nullptr;
  for (int i = 0; i < g->NControls(); ++i)
  {
    if (dynamic_cast<stream_panel::FeedNameControl*>(g->GetControl(i)))
      panel = g->GetControl(i);
  }
  ASSERT_NE(panel, nullptr);
  std::vector<stream_panel::test::TextCall> texts;
  for (const std::string& call : recorder.record([&] { panel->Draw(recorder); }))
  {
    if (stream_panel::test::isText(call))
      texts.push_back(stream_panel::test::parseText(call));
  }
  ASSERT_GT(texts.size(), 3u);
  std::vector<std::string> lines;
  for (size_t i = 2; i < texts.size(); ++i) // after "FEED NAME" and the name
  {
    const stream_panel::test::TextCall& t = texts[i];
    SCOPED_TRACE(t.text);
    lines.push_back(t.text);
    EXPECT_EQ(t.text.find(stream_panel::kEllipsis), std::string::npos);
    IRECT measured;
    const float w = recorder.MeasureText(iplug::igraphics::IText(t.size, {}, "Roboto-Regular"),
                                         t.text.c_str(), measured);
    const IRECT ink(t.rect.L, t.rect.MH() - t.size / 2, t.rect.L + w, t.rect.MH() + t.size / 2);
    EXPECT_LE(ink.R, panel->GetRECT().R);
    for (int i = 0; i < g->NControls(); ++i)
    {
      IControl* c = g->GetControl(i);
      // The page's background, the card and the shades hold the whole panel.
      const IRECT& r = c->GetRECT();
      const IRECT& p = panel->GetRECT();
      const bool underlay = r.L <= p.L && r.T <= p.T && r.R >= p.R && r.B >= p.B;
      if (c != panel && !underlay && !c->IsHidden())
      {
        EXPECT_FALSE(c->GetRECT().Intersects(ink)) << "control " << i;
      }
    }
  }
  EXPECT_EQ(stream_panel::test::lostFrom(lines, problem), "");
}

// Whatever the user is in the middle of, a rebuild leaves the surface holding nothing of the old
// page, and every host gesture that began has ended. The pointer then goes on as a person's
// would; nothing of the old page hears it.
TEST_F(PageFaults, RebuildInTheMiddleOfAnInteractionLeavesNothingBehind)
{
  struct Case
  {
    const char* name;
    std::function<void()> start;
    std::function<void()> goOn;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"knob drag",
       [&]
       {
         g->OnMouseDown(70, 424, kLeft);
         g->OnMouseDrag(70, 400, kLeft);
         EXPECT_EQ(plug.openGestures(), std::vector<int>{Orvane::kParamNdiLevel});
       },
       [&]
       {
         g->OnMouseDrag(70, 380, kLeft);
         g->OnMouseUp(70, 380, kLeft);
       },
       [] {
       }},
      {"corner drag",
       [&]
       {
         g->OnMouseDown(872, 554, kLeft);
         g->OnMouseDrag(900, 580, kLeft);
         EXPECT_GT(g->GetDrawScale(), 1.f);
       },
       [&]
       {
         const float scale = g->GetDrawScale();
         g->OnMouseDrag(1000, 700, kLeft);
         g->OnMouseUp(1000, 700, kLeft);
         EXPECT_EQ(g->GetDrawScale(), scale) << "the old corner scales no more";
       },
       [] {
       }},
      {"bit-rate menu",
       [&]
       {
         g->OnMouseDown(630, 487, kLeft);
         g->OnMouseUp(630, 487, kLeft);
         ASSERT_TRUE(g->GetOpenPopupMenu());
       },
       [&] { EXPECT_FALSE(g->ChoosePopupItem(2)); },
       [&]
       {
         EXPECT_DOUBLE_EQ(plug.GetParam(Orvane::kParamSrtBitrate)->Value(), 0.0);
       }},
      {"settings menu",
       [&]
       {
         const IRECT button = presetBar()->layout().back();
         g->OnMouseDown(button.MW(), button.MH(), kLeft);
         g->OnMouseUp(button.MW(), button.MH(), kLeft);
         ASSERT_TRUE(g->GetOpenPopupMenu());
       },
       [&] { EXPECT_FALSE(g->ChoosePopupItem(0)); },
       [] {
       }},
      {"passphrase shown",
       [&]
       {
         g->OnMouseDown(827, 351, kLeft);
         EXPECT_TRUE(plug.passphraseRevealed());
       },
       [&] { g->OnMouseUp(827, 351, kLeft); },
       [&]
       {
         EXPECT_FALSE(plug.passphraseRevealed());
       }},
      {"pointer over a field",
       [&]
       {
         g->OnMouseOver(500, 350, IMouseMod());
         ASSERT_NE(g->GetMouseOverControl(), nullptr);
       },
       [&] { g->OnMouseOver(500, 352, IMouseMod()); },
       [] {
       }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    plug.host.clear();
    c.start();
    EXPECT_TRUE(rebuild());
    expectNothingRemovedIsHeld();
    EXPECT_EQ(plug.openGestures(), std::vector<int>{});
    EXPECT_FALSE(plug.passphraseRevealed());
    c.goOn();
    g->OnFrame();
    expectNothingRemovedIsHeld();
    EXPECT_EQ(plug.openGestures(), std::vector<int>{});
    c.check();
    g->Resize(880, 562, 1.f, false);
  }
}

// A rebuild waits while the user types into a knob's caption; the entry commits into the old
// page, and the next tick rebuilds.
TEST_F(PageFaults, RebuildWaitsForTheTypedValueThenHappens)
{
  g->OnMouseDown(70, 487, kLeft);
  g->OnMouseUp(70, 487, kLeft);
  ASSERT_TRUE(g->IsTextEntryOpen());
  EXPECT_FALSE(rebuild());
  EXPECT_FALSE(rebuild()) << "still typing";
  g->GetTextEntryEditor()->type("-6");
  g->CommitTextEntry();
  EXPECT_DOUBLE_EQ(plug.GetParam(Orvane::kParamNdiLevel)->Value(), -6.0);
  EXPECT_EQ(plug.openGestures(), std::vector<int>{});
  IControl* first = g->GetControl(1);
  plug.OnIdleTick();
  EXPECT_FALSE(current(first)) << "the pending rebuild happens once the entry is closed";
  expectNothingRemovedIsHeld();
}

} // namespace
