#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "platform/igraphics/UrlOpener.h"
#include "tests/platform/igraphics/Picture.h"
#include "tests/platform/igraphics/RecordingGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace iplug::igraphics
{
namespace
{

// A control that logs every event it receives as "<name> <event>".
class Probe : public IControl
{
public:
  Probe(const std::string& name, const IRECT& r, std::vector<std::string>& log,
        int paramIdx = kNoParameter)
      : IControl(r, paramIdx)
      , mName(name)
      , mLog(log)
  {
  }

  void Draw(IGraphics&) override
  {
    mLog.push_back(mName + " draw" + (DirtyFlag() ? " dirty" : ""));
    if (onDraw)
      onDraw();
  }
  bool IsDirty() override
  {
    ++polls;
    if (onPoll)
      onPoll();
    return IControl::IsDirty();
  }
  void OnMouseDown(float x, float y, const IMouseMod&) override
  {
    log("down", x, y);
    if (onMouseDown)
      onMouseDown();
  }
  void OnMouseUp(float x, float y, const IMouseMod&) override { log("up", x, y); }
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override
  {
    log("drag", dX, dY);
  }
  void OnMouseDblClick(float x, float y, const IMouseMod&) override { log("dbl", x, y); }
  void OnMouseOver(float x, float y, const IMouseMod& mod) override
  {
    log("over", x, y);
    IControl::OnMouseOver(x, y, mod);
  }
  void OnMouseOut() override
  {
    mLog.push_back(mName + " out");
    IControl::OnMouseOut();
  }
  void OnMouseCaptureLost() override { mLog.push_back(mName + " lost"); }
  void OnPopupMenuSelection(IPopupMenu* menu, int) override
  {
    mLog.push_back(mName + " menu " +
                   (menu ? std::to_string(menu->GetChosenItemIdx()) : std::string("none")));
  }
  void OnTextEntryCompletion(const char* str, int) override
  {
    mLog.push_back(mName + " entry " + (str ? std::string("'") + str + "'" : "cancelled"));
  }

  int polls = 0;
  std::function<void()> onPoll;
  std::function<void()> onDraw;
  std::function<void()> onMouseDown;

private:
  void log(const char* what, float a, float b)
  {
    mLog.push_back(mName + " " + what + " " + std::to_string(int(a)) + "," +
                   std::to_string(int(b)));
  }

  std::string mName;
  std::vector<std::string>& mLog;
};

class SurfaceTest : public ::testing::Test
{
protected:
  SurfaceTest()
      : g(delegate, 200, 100)
  {
    g.SetPlatform(&responder);
  }

  Probe* attach(const std::string& name, const IRECT& r, int paramIdx = kNoParameter)
  {
    return static_cast<Probe*>(g.AttachControl(new Probe(name, r, log, paramIdx)));
  }
  void frame()
  {
    log.clear();
    g.OnFrame();
  }

  test::TestDelegate delegate;
  ScriptedResponder responder;
  IGraphics g;
  std::vector<std::string> log;
};

TEST_F(SurfaceTest, HitTestingPicksTheTopmostControlThatTakesTheMouse)
{
  attach("bottom", IRECT(0, 0, 100, 100));
  Probe* middle = attach("middle", IRECT(0, 0, 100, 100));
  Probe* top = attach("top", IRECT(0, 0, 50, 50));
  top->SetIgnoreMouse(true);
  EXPECT_EQ(g.GetControlAt(10, 10), middle);
  middle->Hide(true);
  EXPECT_EQ(g.GetControlAt(10, 10), g.GetControl(0));
  // Right and bottom edges are outside.
  EXPECT_EQ(g.GetControlAt(100, 10), nullptr);
  EXPECT_EQ(g.GetControlAt(99.9f, 99.9f), g.GetControl(0));
}

TEST_F(SurfaceTest, PressCapturesTheControlForDragsAndReleaseOutsideIt)
{
  attach("a", IRECT(0, 0, 50, 50));
  attach("b", IRECT(50, 0, 100, 50));
  g.OnMouseDown(10, 10, IMouseMod(true));
  g.OnMouseDrag(60, 20, IMouseMod(true));
  g.OnMouseDrag(60, 20, IMouseMod(true)); // no movement, no event
  g.OnMouseUp(70, 25, IMouseMod(true));
  g.OnMouseUp(70, 25, IMouseMod(true)); // nothing captured any more
  EXPECT_EQ(log, (std::vector<std::string>{"a down 10,10", "a drag 50,10", "a up 70,25"}));
  EXPECT_EQ(g.GetMouseCapture(), nullptr);
}

TEST_F(SurfaceTest, DoubleClickReplacesTheSecondPress)
{
  attach("a", IRECT(0, 0, 50, 50));
  g.OnMouseDown(5, 5, IMouseMod(true));
  g.OnMouseUp(5, 5, IMouseMod(true));
  g.OnMouseDblClick(5, 5, IMouseMod(true));
  g.OnMouseUp(5, 5, IMouseMod(true));
  EXPECT_EQ(log, (std::vector<std::string>{"a down 5,5", "a up 5,5", "a dbl 5,5", "a up 5,5"}));
}

TEST_F(SurfaceTest, MouseOverFollowsThePointerOnlyWhenEnabled)
{
  Probe* a = attach("a", IRECT(0, 0, 50, 50));
  attach("b", IRECT(50, 0, 100, 50));
  g.OnMouseOver(10, 10, IMouseMod());
  EXPECT_TRUE(log.empty());
  g.EnableMouseOver(true);
  g.OnMouseOver(10, 10, IMouseMod());
  g.OnMouseOver(12, 10, IMouseMod());
  EXPECT_TRUE(a->GetMouseIsOver());
  g.OnMouseOver(60, 10, IMouseMod());
  g.OnMouseOver(150, 80, IMouseMod());
  g.OnMouseOver(60, 10, IMouseMod());
  g.OnMouseOut();
  EXPECT_EQ(log, (std::vector<std::string>{"a over 10,10", "a over 12,10", "a out", "b over 60,10",
                                           "b out", "b over 60,10", "b out"}));
  EXPECT_FALSE(a->GetMouseIsOver());
}

TEST_F(SurfaceTest, FramePollsEveryVisibleControlAndRedrawsInAttachOrderWhenOneIsDirty)
{
  Probe* a = attach("a", IRECT(0, 0, 50, 50));
  Probe* b = attach("b", IRECT(0, 0, 50, 50));
  Probe* hidden = attach("hidden", IRECT(0, 0, 50, 50));
  hidden->Hide(true);
  frame();
  // Flags are cleared before drawing; hidden controls are neither polled nor drawn.
  EXPECT_EQ(log, (std::vector<std::string>{"a draw", "b draw"}));
  EXPECT_EQ(hidden->polls, 0);
  frame();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a->polls, 2);
  b->SetDirty(false);
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a draw", "b draw"}));
  // Hiding a control redraws the page without it.
  a->Hide(true);
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"b draw"}));
}

TEST_F(SurfaceTest, ControlsThatDirtyEverythingOrMoveDuringThePassAreTolerated)
{
  Probe* a = attach("a", IRECT(0, 0, 50, 50));
  Probe* b = attach("b", IRECT(0, 0, 50, 50));
  a->onPoll = [&]
  {
    b->SetTargetAndDrawRECTs(IRECT(10, 10, 20, 20));
    g.SetAllControlsDirty();
  };
  b->onDraw = [&]
  {
    g.SetAllControlsDirty();
  };
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a draw", "b draw"}));
  a->onPoll = nullptr;
  b->onDraw = nullptr;
  // What b dirtied while drawing is drawn on the next frame, once.
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"a draw", "b draw"}));
  frame();
  EXPECT_TRUE(log.empty());
}

TEST_F(SurfaceTest, ClosingTheSurfaceMidDragEndsTheGesture)
{
  auto surface = std::make_unique<IGraphics>(delegate, 200, 100);
  surface->AttachControl(new Probe("a", IRECT(0, 0, 50, 50), log, test::TestDelegate::kGain));
  surface->OnMouseDown(5, 5, IMouseMod(true));
  surface->OnMouseDrag(5, 20, IMouseMod(true));
  surface.reset();
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "end 0"}));
}

// The open entry's text starts inside its box, a few points in from the left edge.
TEST(SurfaceEntry, TextIsDrawnInsideThePaddedBox)
{
  test::TestDelegate delegate;
  test::RecordingGraphics g(delegate, 200, 100);
  std::vector<std::string> log;
  Probe* p = static_cast<Probe*>(g.AttachControl(new Probe("p", IRECT(10, 10, 100, 30), log)));
  g.CreateTextEntry(*p, IText(12, COLOR_WHITE), IRECT(10, 10, 100, 30), "-3,5");
  const std::vector<std::string> calls = g.record([&] { g.DrawAll(); });
  const std::string text = "DrawText '-3,5' Roboto-Regular 12 (255,0,0,0) near [14,10,96,30]";
  EXPECT_NE(std::find(calls.begin(), calls.end(), text), calls.end());
}

// An open entry whose text is not well-formed UTF-8 (a preset name from a file) is drawn as the
// text with U+FFFD in place of each stray byte: its text, selection and caret.
TEST(SurfaceEntry, TextThatIsNotUtf8IsDrawnWithReplacements)
{
  const auto drawn = [](const std::string& text)
  {
    test::TestDelegate delegate;
    IGraphics g(delegate, 120, 40);
    g.AddResourcePath("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF");
    EXPECT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    std::vector<std::string> log;
    Probe* p = static_cast<Probe*>(g.AttachControl(new Probe("p", IRECT(10, 10, 110, 30), log)));
    g.CreateTextEntry(*p, IText(12.f), IRECT(10, 10, 110, 30), text.c_str());
    g.DrawAll();
    cairo_surface_t* s = g.Surface();
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    return std::vector<unsigned char>(data, data + cairo_image_surface_get_stride(s) *
                                                       cairo_image_surface_get_height(s));
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<unsigned char> replaced = drawn("a" + fffd + "b");
  EXPECT_NE(replaced, drawn(""));
  EXPECT_EQ(drawn("a\xFF"
                  "b"),
            replaced);
}

// Each control draws clipped to its own rectangle, widened to whole pixels, so a long text or a
// careless shape never lands on a neighbour, and a control's own edge pixels are not thinned.
TEST(SurfaceClip, ControlsDrawOnlyInsideTheirRectangle)
{
  test::TestDelegate delegate;
  for (const float scale : {1.f, 0.75f, 2.f})
  {
    IGraphics g(delegate, 100, 40, 60, scale);
    std::vector<std::string> log;
    auto* spill = new Probe("spill", IRECT(10, 10, 30, 30), log);
    spill->onDraw = [&]
    {
      g.FillRect(COLOR_WHITE, IRECT(0, 0, 100, 40));
    };
    g.AttachControl(spill);
    g.DrawAll();
    cairo_surface_t* s = g.Surface();
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const auto red = [&](float x, float y)
    {
      return data[int(y * scale) * stride + 4 * int(x * scale) + 2];
    };
    EXPECT_EQ(red(20, 20), 255) << scale;
    EXPECT_EQ(red(10, 10), 255) << scale;
    EXPECT_EQ(red(29.5f, 29.5f), 255) << scale;
    EXPECT_EQ(red(5, 20), 0) << scale;
    EXPECT_EQ(red(32, 20), 0) << scale;
    EXPECT_EQ(red(20, 33), 0) << scale;
    EXPECT_EQ(red(20, 8), 0) << scale;
  }
}

TEST_F(SurfaceTest, RemoveAllControlsDropsCaptureHoverMenuAndEntry)
{
  g.EnableMouseOver(true);
  Probe* a = attach("a", IRECT(0, 0, 50, 50), test::TestDelegate::kGain);
  IPopupMenu menu;
  menu.AddItem("one");
  g.OnMouseOver(5, 5, IMouseMod());
  g.OnMouseDown(5, 5, IMouseMod(true));
  g.CreatePopupMenu(*a, menu, a->GetRECT());
  log.clear();
  g.RemoveAllControls();
  EXPECT_EQ(g.GetMouseCapture(), nullptr);
  EXPECT_EQ(g.GetMouseOverControl(), nullptr);
  EXPECT_FALSE(g.GetOpenPopupMenu());
  EXPECT_EQ(g.NControls(), 0);
  // The gesture the press began is ended, the control hears that its press is over and that the
  // pointer left it; the menu is dropped without a callback and the release reaches nobody.
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "end 0"}));
  EXPECT_EQ(log, (std::vector<std::string>{"a lost", "a out"}));
  log.clear();
  g.OnMouseUp(5, 5, IMouseMod(true));
  g.OnFrame();
  EXPECT_TRUE(log.empty());

  Probe* b = attach("b", IRECT(0, 0, 50, 50));
  g.CreateTextEntry(*b, IText(), b->GetRECT(), "x");
  g.RemoveAllControls();
  EXPECT_FALSE(g.IsTextEntryOpen());
  EXPECT_TRUE(log.empty());
}

TEST_F(SurfaceTest, AControlMayRemoveEveryControlFromItsOwnHandler)
{
  Probe* a = attach("a", IRECT(0, 0, 50, 50));
  a->onPoll = [&]
  {
    g.RemoveAllControls();
  };
  attach("b", IRECT(0, 0, 50, 50));
  g.OnFrame(); // a removes itself while being polled: no use after free (checked under ASan)
  EXPECT_EQ(g.NControls(), 0);
  Probe* c = attach("c", IRECT(0, 0, 50, 50));
  IPopupMenu menu;
  menu.AddItem("one");
  g.CreatePopupMenu(*c, menu, c->GetRECT());
  c->onDraw = nullptr;
  responder.chooseMenuItem(0);
  g.OnFrame();
  EXPECT_EQ(g.NControls(), 1);
}

// Text that is not well-formed UTF-8 (from a file or a project) is measured and drawn with
// U+FFFD for each stray byte, and drawing goes on afterwards: cairo itself would refuse it and
// then draw nothing more on that context.
TEST_F(SurfaceTest, TextThatIsNotUtf8IsDrawnWithReplacementsAndDrawingGoesOn)
{
  const std::string fonts = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
  g.AddResourcePath(fonts);
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  const IText style(12.f);
  const auto width = [&](const std::string& text)
  {
    IRECT box;
    return g.MeasureText(style, text.c_str(), box);
  };
  const float hello = width("Hello");
  ASSERT_GT(hello, 0.f);
  const std::string fffd = "\xEF\xBF\xBD";
  const struct
  {
    const char* what;
    std::string text;
    std::string drawnAs;
  } cases[] = {
      {"continuation bytes only", "\x80\x80\x80", fffd + fffd + fffd},
      {"stray byte at the end", "ab\xFF", "ab" + fffd},
      {"overlong slash", "\xC0\xAFx", fffd + fffd + "x"},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut short", "\xE2\x82", fffd + fffd},
      {"well formed", "B\xC3\xBChne \xE2\x82\xAC \xF0\x9D\x84\x9E", ""},
  };
  for (const auto& c : cases)
  {
    if (!c.drawnAs.empty())
    {
      EXPECT_FLOAT_EQ(width(c.text), width(c.drawnAs)) << c.what;
    }
    EXPECT_GT(width(c.text), 0.f) << c.what;
    EXPECT_FLOAT_EQ(width("Hello"), hello) << c.what;
  }

  constexpr uint32_t kGreen = 0xFF00FF00;
  Probe* probe = attach("p", IRECT(0, 0, 200, 100));
  probe->onDraw = [&]
  {
    g.DrawText(style, "ab\xFF", IRECT(0, 0, 200, 100));
    g.FillRect(IColor(255, 0, 255, 0), IRECT(0, 0, 10, 10));
  };
  g.DrawAll();
  cairo_surface_flush(g.Surface());
  uint32_t pixel = 0;
  std::memcpy(&pixel, cairo_image_surface_get_data(g.Surface()), sizeof pixel);
  EXPECT_EQ(pixel, kGreen);
}

TEST_F(SurfaceTest, TaggedControlsAreFound)
{
  Probe* a = attach("a", IRECT());
  IControl* t = g.AttachControl(new Probe("t", IRECT(), log), 7);
  EXPECT_EQ(g.GetControlWithTag(7), t);
  EXPECT_EQ(g.GetControlWithTag(kNoTag), nullptr);
  EXPECT_EQ(g.GetControlWithTag(8), nullptr);
  EXPECT_EQ(a->GetTag(), kNoTag);
}

TEST_F(SurfaceTest, PopupMenuAnswersArriveOnALaterFrame)
{
  Probe* a = attach("a", IRECT(10, 10, 60, 30));
  IPopupMenu menu;
  menu.AddItem("Green", -1, IPopupMenu::Item::kChecked);
  menu.AddSeparator();
  menu.AddItem("Off", -1, IPopupMenu::Item::kDisabled);
  menu.AddItem("Blue");
  responder.chooseMenuItem(3);
  g.CreatePopupMenu(*a, menu, a->GetRECT());
  EXPECT_TRUE(log.empty());
  frame();
  EXPECT_EQ(log.front(), "a menu 3");
  ASSERT_EQ(responder.menus().size(), 1u);
  EXPECT_EQ(responder.menus()[0].items, (std::vector<std::string>{"Green", "", "Off", "Blue"}));
  EXPECT_EQ(responder.menus()[0].flags, (std::vector<int>{4, 8, 1, 0}));

  // A separator or a disabled item cannot be chosen: the menu is dismissed instead.
  for (int index : {1, 2, -1})
  {
    responder.chooseMenuItem(index);
    g.CreatePopupMenu(*a, menu, a->GetRECT());
    frame();
    EXPECT_EQ(log.front(), "a menu none") << index;
  }
}

TEST_F(SurfaceTest, InWindowMenuTakesClicksAndKeys)
{
  Probe* a = attach("a", IRECT(10, 10, 60, 30));
  IPopupMenu menu;
  menu.AddItem("one");
  menu.AddItem("two", -1, IPopupMenu::Item::kDisabled);
  menu.AddItem("three");
  g.CreatePopupMenu(*a, menu, a->GetRECT());
  const std::vector<IRECT> rects = g.PopupMenuItemRects();
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].T, 30.f); // below the anchor
  g.OnMouseDown(rects[1].MW(), rects[1].MH(), IMouseMod(true));
  EXPECT_TRUE(g.GetOpenPopupMenu()); // disabled: stays open
  g.OnKeyDown({EKey::Down});
  g.OnKeyDown({EKey::Down});
  g.OnKeyDown({EKey::Enter});
  EXPECT_EQ(log, (std::vector<std::string>{"a menu 2"}));
  g.CreatePopupMenu(*a, menu, a->GetRECT());
  g.OnMouseDown(150, 90, IMouseMod(true)); // outside: dismissed, and the click goes nowhere else
  EXPECT_EQ(log.back(), "a menu none");
}

// A menu that does not fit where it hangs is pushed back into the window, keeping 4 points from
// its edges where there is room for that: its outline is drawn whole. One taller than the window
// is held inside it too, and scrolls.
TEST_F(SurfaceTest, InWindowMenuKeepsClearOfTheWindowsEdges)
{
  struct MenuCase
  {
    const char* name;
    IRECT anchor;
    int items;
    std::optional<float> left; // none: it follows the width of the text
    float top, right, bottom;
    bool scrolls;
  };
  const MenuCase cases[] = {
      {"below the anchor", IRECT(10, 10, 150, 30), 2, 10, 30, 150, 74, false},
      {"pushed left", IRECT(180, 10, 200, 30), 2, {}, 30, 196, 74, false},
      {"above the anchor", IRECT(10, 60, 150, 80), 2, 10, 16, 150, 60, false},
      {"pushed up into the window", IRECT(10, 40, 150, 60), 4, 10, 4, 150, 92, false},
      {"taller than the window", IRECT(0, 0, 200, 10), 6, 0, 4, 200, 96, true},
  };
  for (const MenuCase& c : cases)
  {
    Probe* a = attach("a", c.anchor);
    IPopupMenu menu;
    for (int i = 0; i < c.items; ++i)
      menu.AddItem("item");
    g.CreatePopupMenu(*a, menu, a->GetRECT());
    const PopupMenuLayout layout = g.GetPopupMenuLayout();
    ASSERT_EQ(layout.items().size(), size_t(c.items)) << c.name;
    const IRECT& frame = layout.frame();
    if (c.left)
    {
      EXPECT_FLOAT_EQ(frame.L, *c.left) << c.name;
    }
    EXPECT_FLOAT_EQ(frame.T, c.top) << c.name;
    EXPECT_FLOAT_EQ(frame.R, c.right) << c.name;
    EXPECT_FLOAT_EQ(frame.B, c.bottom) << c.name;
    EXPECT_EQ(layout.scrolls(), c.scrolls) << c.name;
    if (!c.scrolls)
    {
      EXPECT_EQ(frame, layout.items().front().Union(layout.items().back())) << c.name;
    }
    g.DismissPopupMenu();
    g.RemoveAllControls();
  }
}

// Below the preset bar's name box, the 562 points of the editor's page hold a couple of dozen
// presets: a list of 60 scrolls.
class TallMenuTest : public ::testing::Test
{
protected:
  static constexpr int kItems = 60;
  const IRECT kNameBox{42.7456f, 5.76f, 252.7456f, 26.24f};

  TallMenuTest()
      : g(delegate, 880, 562)
  {
    g.SetPlatform(&responder);
    bar = static_cast<Probe*>(g.AttachControl(new Probe("bar", kNameBox, log)));
    for (int i = 0; i < kItems; ++i)
      menu.AddItem(("Preset " + std::to_string(i + 1)).c_str());
  }

  void open() { g.CreatePopupMenu(*bar, menu, kNameBox); }
  PopupMenuLayout layout() const { return g.GetPopupMenuLayout(); }
  // Whether item i shows whole between the arrows.
  bool shows(int i) const
  {
    const PopupMenuLayout l = layout();
    const IRECT& r = l.items()[size_t(i)];
    return r.T >= l.viewport().T && r.B <= l.viewport().B;
  }
  void click(float x, float y)
  {
    g.OnMouseDown(x, y, IMouseMod(true));
    g.OnMouseUp(x, y, IMouseMod(true));
  }

  test::TestDelegate delegate;
  ScriptedResponder responder;
  IGraphics g;
  std::vector<std::string> log;
  Probe* bar;
  IPopupMenu menu;
};

// The list hangs from the name box down to the window's bottom edge, arrows at its top and bottom;
// every item can be brought into sight with the wheel and chosen with a click.
TEST_F(TallMenuTest, EveryItemCanBeScrolledToAndClicked)
{
  open();
  const PopupMenuLayout start = layout();
  ASSERT_TRUE(start.scrolls());
  EXPECT_EQ(start.frame().T, kNameBox.B);
  EXPECT_EQ(start.frame().B, 562 - PopupMenuLayout::kEdgeMargin);
  EXPECT_EQ(start.upArrow().T, start.frame().T);
  EXPECT_EQ(start.viewport().T, start.upArrow().B);
  EXPECT_EQ(start.viewport().B, start.downArrow().T);
  EXPECT_EQ(start.downArrow().B, start.frame().B);
  EXPECT_EQ(start.scroll(), 0.f);
  EXPECT_EQ(start.items().front().T, start.viewport().T);
  EXPECT_FALSE(shows(30));

  for (int target : {0, 25, 26, 40, kItems - 1})
  {
    open();
    const float x = layout().frame().MW();
    const float y = layout().frame().MH();
    int notches = 0;
    while (!shows(target) && notches++ < kItems)
      g.OnMouseWheel(x, y, IMouseMod(), -1.f);
    ASSERT_TRUE(shows(target)) << target;
    const IRECT r = layout().items()[size_t(target)];
    log.clear();
    click(r.MW(), r.MH());
    EXPECT_EQ(log, (std::vector<std::string>{"bar menu " + std::to_string(target)})) << target;
  }

  // At the end of its range the last item sits on the bottom arrow; the wheel goes no further,
  // and back up to the first item.
  open();
  const float x = start.frame().MW();
  for (int i = 0; i < kItems; ++i)
    g.OnMouseWheel(x, 300, IMouseMod(), -1.f);
  EXPECT_EQ(layout().scroll(), layout().maxScroll());
  EXPECT_EQ(layout().items().back().B, layout().viewport().B);
  for (int i = 0; i < kItems; ++i)
    g.OnMouseWheel(x, 300, IMouseMod(), 1.f);
  EXPECT_EQ(layout().scroll(), 0.f);
}

// The arrows scroll and keep the menu open, even at the end of the range and over an item that
// lies partly under them; the wheel outside the menu does nothing; the item the wheel brings
// under the pointer is lit.
TEST_F(TallMenuTest, ArrowsAndTheWheelScrollWithoutChoosing)
{
  open();
  const PopupMenuLayout start = layout();
  click(start.upArrow().MW(), start.upArrow().MH());
  EXPECT_TRUE(g.GetOpenPopupMenu());
  EXPECT_EQ(layout().scroll(), 0.f);
  click(start.downArrow().MW(), start.downArrow().MH());
  EXPECT_EQ(layout().scroll(), PopupMenuLayout::kScrollStep);
  click(start.upArrow().MW(), start.upArrow().MH());
  EXPECT_EQ(layout().scroll(), 0.f);
  EXPECT_TRUE(log.empty());

  g.OnMouseWheel(start.frame().R + 10, 300, IMouseMod(), -1.f);
  EXPECT_EQ(layout().scroll(), 0.f);

  const IRECT first = start.items()[0];
  g.OnMouseOver(first.MW(), first.MH(), IMouseMod());
  EXPECT_EQ(g.GetOpenPopupMenu()->highlighted, 0);
  g.OnMouseWheel(first.MW(), first.MH(), IMouseMod(), -1.f);
  EXPECT_EQ(g.GetOpenPopupMenu()->highlighted, 3);
  EXPECT_TRUE(log.empty());

  // A press where an item lies under the bottom arrow scrolls: it does not choose the item.
  const PopupMenuLayout scrolled = layout();
  int under = -1;
  for (int i = 0; i < kItems; ++i)
  {
    const IRECT& r = scrolled.items()[size_t(i)];
    if (r.T < scrolled.downArrow().B && r.B > scrolled.downArrow().T)
      under = i;
  }
  ASSERT_GE(under, 0);
  click(scrolled.downArrow().MW(), scrolled.downArrow().T + 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(layout().scroll(), 2 * PopupMenuLayout::kScrollStep);
}

// The keyboard's selection moving past the menu's edge scrolls the items to keep it in sight, both
// ways and around the ends; a menu opens with its checked item in sight.
TEST_F(TallMenuTest, TheSelectionStaysInSight)
{
  open();
  for (int i = 0; i < kItems; ++i)
  {
    g.OnKeyDown({EKey::Down});
    ASSERT_EQ(g.GetOpenPopupMenu()->highlighted, i);
    ASSERT_TRUE(shows(i)) << i;
  }
  EXPECT_EQ(layout().scroll(), layout().maxScroll());
  g.OnKeyDown({EKey::Down});
  EXPECT_EQ(g.GetOpenPopupMenu()->highlighted, 0);
  EXPECT_EQ(layout().scroll(), 0.f);
  g.OnKeyDown({EKey::Up});
  EXPECT_EQ(g.GetOpenPopupMenu()->highlighted, kItems - 1);
  EXPECT_TRUE(shows(kItems - 1));
  for (int i = kItems - 2; i >= 20; --i)
  {
    g.OnKeyDown({EKey::Up});
    ASSERT_TRUE(shows(i)) << i;
  }
  g.OnKeyDown({EKey::Enter});
  EXPECT_EQ(log, (std::vector<std::string>{"bar menu 20"}));

  menu.GetItem(44)->SetChecked(true);
  open();
  EXPECT_TRUE(shows(44));
  g.OnKeyDown({EKey::Escape});
  menu.GetItem(44)->SetChecked(false);
  menu.GetItem(3)->SetChecked(true);
  open();
  EXPECT_EQ(layout().scroll(), 0.f);
}

struct EntryCase
{
  const char* name;
  std::string initial;
  std::string typed;
  ScriptedResponder::Finish finish;
  bool append;
  int limit;
  bool secure;
  std::string completion;
  std::string shown;
  int byteLimit = 0;
};

// Enter and a click outside commit, Escape cancels; the limit counts characters, and a further
// limit counts bytes without ever splitting a character; a secure entry shows one bullet per
// character and offers nothing to copy.
TEST_F(SurfaceTest, TextEntryCommitsCancelsAndLimits)
{
  using F = ScriptedResponder::Finish;
  const std::string bullet = "\xE2\x80\xA2";
  const EntryCase cases[] = {
      {"replace", "old", "new", F::Enter, false, 255, false, "'new'", "new"},
      {"append", "old", "er", F::Enter, true, 255, false, "'older'", "older"},
      {"cancel", "old", "new", F::Escape, false, 255, false, "cancelled", "new"},
      {"click outside", "old", "x", F::ClickOutside, false, 255, false, "'x'", "x"},
      {"limit", "", "123456789", F::Enter, false, 8, false, "'12345678'", "12345678"},
      {"limit in characters", "", "\xC3\xA9\xC3\xA9\xC3\xA9", F::Enter, false, 2, false,
       "'\xC3\xA9\xC3\xA9'", "\xC3\xA9\xC3\xA9"},
      {"secure", "pw", "s\xC3\xA9", F::Enter, true, 79, true, "'pws\xC3\xA9'",
       bullet + bullet + bullet + bullet},
      {"limit in bytes", "", "abc\xC3\xA9\xC3\xA9", F::Enter, false, 255, false, "'abc\xC3\xA9'",
       "abc\xC3\xA9", 6},
      {"three-byte character at the byte limit", "", "12345678\xE2\x82\xAC", F::Enter, false, 255,
       false, "'12345678'", "12345678", 10},
      {"bytes fill up exactly", "\xE2\x82\xAC", "\xE2\x82\xAC", F::Enter, true, 255, false,
       "'\xE2\x82\xAC\xE2\x82\xAC'", "\xE2\x82\xAC\xE2\x82\xAC", 6},
      {"longer initial text is kept whole", "abcdef", "x", F::Enter, true, 255, false, "'abcdef'",
       "abcdef", 4},
      {"secure limit in bytes", "", "\xC3\xA9\xC3\xA9\xC3\xA9", F::Enter, false, 79, true,
       "'\xC3\xA9\xC3\xA9'", bullet + bullet, 5},
  };
  for (const EntryCase& c : cases)
  {
    Probe* a = attach("a", IRECT(100, 40, 180, 60));
    a->SetTextEntryLength(c.limit);
    a->SetTextEntryMaxBytes(c.byteLimit);
    responder.typeText(c.typed, c.finish, c.append);
    if (c.secure)
      g.CreateSecureTextEntry(*a, IText(), a->GetRECT(), c.initial.c_str());
    else
      g.CreateTextEntry(*a, IText(), a->GetRECT(), c.initial.c_str());
    frame();
    ASSERT_FALSE(g.IsTextEntryOpen()) << c.name;
    EXPECT_EQ(log.front(), "a entry " + c.completion) << c.name;
    const auto& seen = responder.entries().back();
    EXPECT_EQ(seen.initial, c.initial) << c.name;
    EXPECT_EQ(seen.shown, c.shown) << c.name;
    EXPECT_EQ(seen.maxLength, c.limit) << c.name;
    EXPECT_EQ(seen.maxBytes, c.byteLimit) << c.name;
    EXPECT_EQ(seen.copied.has_value(), !c.secure) << c.name;
    g.RemoveAllControls();
  }
}

TEST_F(SurfaceTest, OnlyOneTextEntryAtATime)
{
  Probe* a = attach("a", IRECT(0, 0, 50, 20));
  Probe* b = attach("b", IRECT(0, 30, 50, 50));
  g.CreateTextEntry(*a, IText(), a->GetRECT(), "first");
  g.CreateTextEntry(*b, IText(), b->GetRECT(), "second");
  EXPECT_EQ(g.GetOpenTextEntry()->control, a);
  EXPECT_EQ(g.GetOpenTextEntry()->entry.text(), "first");
  // A click inside the entry keeps it open; one on another control only commits it.
  g.OnMouseDown(10, 10, IMouseMod(true));
  EXPECT_TRUE(g.IsTextEntryOpen());
  g.OnMouseDown(10, 40, IMouseMod(true));
  EXPECT_EQ(log, (std::vector<std::string>{"a entry 'first'"}));
}

// A second click while an entry is open commits it and does nothing else, wherever it lands: it
// presses no control and opens no other entry. The double click that it may begin is a press.
TEST_F(SurfaceTest, ASecondClickWhileAnEntryIsOpenOnlyCommitsIt)
{
  struct ClickCase
  {
    const char* name;
    float x, y;
    std::vector<std::string> afterClick;
    bool stillOpen;
    std::vector<std::string> afterDoubleClick;
  };
  const std::string commit = "field entry 'typed'";
  const ClickCase cases[] = {
      {"inside the entry", 10, 10, {}, true, {}},
      {"on its field, outside the entry",
       10,
       25,
       {commit},
       false,
       {"field down 10,25", "field up 10,25"}},
      {"on another field", 10, 45, {commit}, false, {"other down 10,45", "other up 10,45"}},
      {"on a pill", 120, 10, {commit}, false, {"pill down 120,10", "pill up 120,10"}},
      {"on nothing", 190, 90, {commit}, false, {}},
  };
  for (const ClickCase& c : cases)
  {
    Probe* field = attach("field", IRECT(0, 0, 100, 30));
    Probe* other = attach("other", IRECT(0, 40, 100, 60));
    attach("pill", IRECT(100, 0, 150, 30));
    field->onMouseDown = [&, field]
    {
      g.CreateTextEntry(*field, IText(), IRECT(0, 0, 100, 20), "typed");
    };
    other->onMouseDown = [&, other]
    {
      g.CreateTextEntry(*other, IText(), other->GetRECT(), "other");
    };
    g.OnMouseDown(10, 10, IMouseMod(true));
    g.OnMouseUp(10, 10, IMouseMod(true));
    ASSERT_TRUE(g.IsTextEntryOpen()) << c.name;
    log.clear();

    g.OnMouseDown(c.x, c.y, IMouseMod(true));
    g.OnMouseUp(c.x, c.y, IMouseMod(true));
    EXPECT_EQ(log, c.afterClick) << c.name;
    EXPECT_EQ(g.IsTextEntryOpen(), c.stillOpen) << c.name;
    if (c.stillOpen)
    {
      EXPECT_EQ(g.GetOpenTextEntry()->control, field) << c.name;
    }

    log.clear();
    g.OnMouseDblClick(c.x, c.y, IMouseMod(true));
    g.OnMouseUp(c.x, c.y, IMouseMod(true));
    EXPECT_EQ(log, c.afterDoubleClick) << c.name;
    g.RemoveAllControls();
  }
}

// A press whose release will never come: the window lost the pointer or a message box took the
// press. The control hears it once, the gesture ends, and a late release reaches nobody.
TEST_F(SurfaceTest, ACaptureLostWithoutReleaseIsReported)
{
  Probe* a = attach("a", IRECT(0, 0, 50, 50), test::TestDelegate::kGain);
  g.OnMouseDown(5, 5, IMouseMod(true));
  g.ReleaseMouseCapture();
  g.ReleaseMouseCapture(); // nothing captured any more
  g.OnMouseUp(5, 5, IMouseMod(true));
  EXPECT_EQ(log, (std::vector<std::string>{"a down 5,5", "a lost"}));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 0", "end 0"}));

  log.clear();
  a->onMouseDown = [&]
  {
    g.ShowMessageBox("Could not load", "Load preset", kMB_OK);
  };
  g.OnMouseDown(5, 5, IMouseMod(true));
  EXPECT_EQ(log, (std::vector<std::string>{"a down 5,5", "a lost"}));
  EXPECT_EQ(g.GetMouseCapture(), nullptr);
}

TEST_F(SurfaceTest, MessageBoxesAreModalAndAnswered)
{
  responder.answerMessageBox(kYES);
  EXPECT_EQ(g.ShowMessageBox("Replace it?", "Save preset", kMB_YESNO), kYES);
  EMsgBoxResult handled = kNoResult;
  EXPECT_EQ(g.ShowMessageBox("Replace it?", "Save preset", kMB_YESNO,
                             [&](EMsgBoxResult r) { handled = r; }),
            kNO);
  EXPECT_EQ(handled, kNO);
  EXPECT_EQ(g.ShowMessageBox("Could not load", "Load preset", kMB_OK), kOK);
  ASSERT_EQ(responder.messageBoxes().size(), 3u);
  EXPECT_EQ(responder.messageBoxes()[2].title, "Load preset");
  EXPECT_FALSE(g.OpenMessageBox());
}

// A platform that cannot show a box: the failure reaches the caller, and the surface is left
// without the box, so the page takes input and shows the next box again.
TEST_F(SurfaceTest, AMessageBoxThePlatformCannotShowClosesAgain)
{
  struct Failing : ScriptedResponder
  {
    EMsgBoxResult runMessageBox(IGraphics&) override { throw std::runtime_error("no display"); }
  } failing;
  g.SetPlatform(&failing);
  EXPECT_THROW(g.ShowMessageBox("Could not load", "Load preset", kMB_OK), std::runtime_error);
  EXPECT_FALSE(g.OpenMessageBox());
  g.SetPlatform(&responder);
  attach("a", IRECT(0, 0, 50, 50));
  g.OnMouseDown(5, 5, IMouseMod(true));
  EXPECT_EQ(log, (std::vector<std::string>{"a down 5,5"}));
  EXPECT_EQ(g.ShowMessageBox("Could not load", "Load preset", kMB_OK), kOK);
  EXPECT_EQ(responder.messageBoxes().size(), 1u);
}

// The pointer moves on while a box waits for its answer, and the box takes those moves: the
// control it was over stops showing the hover when the box is answered, and the next move finds
// the control it is over now.
TEST_F(SurfaceTest, AnsweredMessageBoxEndsTheHover)
{
  g.EnableMouseOver(true);
  Probe* a = attach("a", IRECT(0, 0, 50, 50));
  attach("b", IRECT(60, 0, 100, 50));
  a->onMouseDown = [&]
  {
    g.ShowMessageBox("Could not load", "Load preset", kMB_OK);
  };
  g.OnMouseOver(5, 5, IMouseMod());
  g.OnMouseDown(5, 5, IMouseMod(true));
  EXPECT_EQ(log, (std::vector<std::string>{"a over 5,5", "a down 5,5", "a lost", "a out"}));
  EXPECT_EQ(g.GetMouseOverControl(), nullptr);
  log.clear();
  g.OnMouseOver(70, 5, IMouseMod());
  EXPECT_EQ(log, (std::vector<std::string>{"b over 70,5"}));
}

TEST_F(SurfaceTest, InWindowMessageBoxButtons)
{
  struct Clicker : ScriptedResponder
  {
    EMsgBoxResult runMessageBox(IGraphics& g) override
    {
      const std::vector<IRECT> buttons = g.MessageBoxButtonRects();
      EXPECT_EQ(buttons.size(), 2u);
      EXPECT_FALSE(g.MessageBoxClick(0, 0));
      EXPECT_EQ(g.MessageBoxKey({EKey::Escape}), kNO);
      g.DrawAll(); // the box draws over the page
      return *g.MessageBoxClick(buttons[0].MW(), buttons[0].MH());
    }
  } clicker;
  g.SetPlatform(&clicker);
  EXPECT_EQ(g.ShowMessageBox("text", "title", kMB_YESNO), kYES);
}

TEST(OpenURL, OnlyHttpsAddressesAreOpened)
{
  const std::pair<const char*, bool> cases[] = {
      {"https://ndi.video/", true},
      {"HTTPS://example.com/a?b=c", true},
      {"http://example.com/", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"https:///path", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n--help", false},
      {"-https://example.com", false},
      {"javascript:alert(1)", false},
  };
  test::TestDelegate delegate;
  IGraphics g(delegate, 10, 10);
  ScriptedResponder responder;
  g.SetPlatform(&responder);
  for (const auto& [url, ok] : cases)
    EXPECT_EQ(g.OpenURL(url), ok) << url;
  EXPECT_EQ(responder.openedUrls(),
            (std::vector<std::string>{"https://ndi.video/", "HTTPS://example.com/a?b=c"}));
  // The real opener refuses the same addresses before it starts anything.
  for (const auto& [url, ok] : cases)
  {
    if (!ok)
    {
      EXPECT_FALSE(UrlOpener::open(url)) << url;
    }
  }
}

TEST_F(SurfaceTest, CursorsAreRecordedAndThePreviousOneReturned)
{
  EXPECT_EQ(g.SetMouseCursor(ECursor::SIZENWSE), ECursor::ARROW);
  EXPECT_EQ(g.SetMouseCursor(ECursor::HAND), ECursor::SIZENWSE);
  EXPECT_EQ(responder.cursors(), (std::vector<ECursor>{ECursor::SIZENWSE, ECursor::HAND}));
}

TEST_F(SurfaceTest, ResizeAsksTheDelegateAndTheWindow)
{
  delegate.constrain = [](int& w, int& h)
  {
    w = std::min(w, 150);
    h = std::min(h, 80);
    return false;
  };
  Probe* a = attach("a", IRECT(0, 0, 10, 10));
  frame();
  g.Resize(200, 100, 1.5f, true);
  EXPECT_EQ(delegate.constrainCalls.back(), std::make_pair(200, 100));
  EXPECT_EQ(g.Width(), 150);
  EXPECT_EQ(g.Height(), 80);
  EXPECT_EQ(g.GetDrawScale(), 1.5f);
  EXPECT_EQ(responder.windowSizes().back(), std::make_pair(225, 120));
  EXPECT_TRUE(a->DirtyFlag());
  g.SetPlatformWindowScale(2.f);
  g.Resize(150, 80, 2.f, false);
  EXPECT_EQ(responder.windowSizes().size(), 1u);
  frame();
  EXPECT_EQ(cairo_image_surface_get_width(g.Surface()), 600);
}

// The surface, offscreen or in a window, is the window's own size in pixels, and a resize asks the
// window for that same size: whole points first (the page's size times the draw scale, cut), then
// whole pixels (times the platform's scale, rounded). A page whose scaled size falls between two
// pixels gets no row or column the window does not have.
TEST(SurfaceSize, TheSurfaceIsTheWindowsSizeAtEveryScale)
{
  const struct
  {
    int width, height;
    float drawScale, platformScale;
    int pixelWidth, pixelHeight;
  } cases[] = {
      {880, 562, 0.75f, 1.f, 660, 421},  {880, 562, 422.f / 562.f, 1.f, 660, 422},
      {880, 562, 1.f, 1.f, 880, 562},    {880, 562, 1.25f, 1.f, 1100, 702},
      {880, 562, 1.5f, 1.f, 1320, 843},  {880, 562, 2.f, 1.f, 1760, 1124},
      {201, 101, 1.5f, 1.f, 301, 151},   {201, 101, 0.75f, 1.f, 150, 75},
      {880, 562, 0.75f, 2.f, 1320, 842}, {880, 562, 1.25f, 1.5f, 1650, 1053},
      {201, 101, 1.f, 1.25f, 251, 126},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.drawScale
                                    << ", platform " << c.platformScale);
    test::TestDelegate delegate;
    ScriptedResponder responder;
    IGraphics g(delegate, 100, 100);
    g.SetPlatform(&responder);
    g.SetPlatformWindowScale(c.platformScale);
    g.Resize(c.width, c.height, c.drawScale, true);
    g.OnFrame();
    EXPECT_EQ(std::make_pair(g.PixelWidth(), g.PixelHeight()),
              std::make_pair(c.pixelWidth, c.pixelHeight));
    EXPECT_EQ(cairo_image_surface_get_width(g.Surface()), c.pixelWidth);
    EXPECT_EQ(cairo_image_surface_get_height(g.Surface()), c.pixelHeight);
    ASSERT_FALSE(responder.windowSizes().empty());
    EXPECT_EQ(responder.windowSizes().back(), std::make_pair(c.pixelWidth, c.pixelHeight));
    g.SetPlatform(nullptr);
  }
}

// A frame with nothing dirty draws nothing, and one that draws the same pixels again leaves the
// window nothing to put on screen. A changed getter is drawn on the next frame: only
// where the control is and was, with what lies under and over it there, to the pixels a whole
// draw of the page gives, at every scale (control edges on fractions of a pixel too). Where the
// area's edge cuts a shape's antialiased edge, Cairo's rasteriser may round a level apart.
constexpr int kEdgeRounding = 2;
TEST(SurfaceFrame, DrawsOnlyWhatChangedAndAsTheWholePageWould)
{
  test::TestDelegate delegate;
  for (const float scale : {0.75f, 1.f, 1.5f, 2.f})
  {
    SCOPED_TRACE(scale);
    IGraphics g(delegate, 200, 100, 60, scale);
    std::vector<std::string> log;
    const auto add = [&](const char* name, const IRECT& r, std::function<void(const IRECT&)> draw)
    {
      auto* p = new Probe(name, r, log);
      p->onDraw = [p, draw]
      {
        draw(p->GetRECT());
      };
      g.AttachControl(p);
      return p;
    };
    add("back", IRECT(0, 0, 200, 100),
        [&](const IRECT& r)
        {
          g.FillRect(IColor(255, 20, 30, 40), r);
          g.FillCircle(IColor(255, 90, 60, 30), 60.3f, 45.2f, 30.7f);
        });
    float level = 0.25f; // what the meter's getter gives
    float shown = level;
    Probe* meter =
        add("meter", IRECT(10.3f, 10.6f, 40.2f, 60.9f),
            [&](const IRECT& r) {
              g.FillEllipse(IColor(255, 40, 200, 90), IRECT(r.L, r.B - r.H() * shown, r.R, r.B));
            });
    meter->onPoll = [&]
    {
      if (shown != level)
      {
        shown = level;
        meter->SetDirty(false);
      }
    };
    add("over", IRECT(35.5f, 20.25f, 90.1f, 50.7f),
        [&](const IRECT& r) { g.FillRoundRect(IColor(128, 230, 230, 250), r, 5.3f); });
    add("far", IRECT(150, 10, 190, 90),
        [&](const IRECT& r) { g.DrawText(IText(14, COLOR_WHITE), "far", r); });

    EXPECT_TRUE(g.OnFrame());
    log.clear();
    EXPECT_FALSE(g.OnFrame());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(g.LastDrawnArea().empty());
    // Dirty but drawn as it was: nothing for the window to put on screen. (The first partial draw
    // may round an edge pixel apart from the whole draw, see below; the next one is the same.)
    meter->SetDirty(false);
    g.OnFrame();
    log.clear();
    meter->SetDirty(false);
    EXPECT_FALSE(g.OnFrame());
    EXPECT_EQ(log, (std::vector<std::string>{"back draw", "meter draw", "over draw"}));
    EXPECT_TRUE(g.LastDrawnArea().empty());

    // The getter changes, and then the meter moves without being dirty: each next frame draws
    // the controls that meet its old and new places, one place after the other when they are
    // apart, and the page is as a whole draw makes it.
    const std::function<void()> changes[] = {
        [&] { level = 0.9f; },
        [&] { meter->SetTargetAndDrawRECTs(IRECT(100.4f, 60.2f, 130.6f, 95.5f)); },
        [&]
        {
          meter->Hide(true);
        }};
    const std::vector<std::vector<std::string>> drawn = {
        {"back draw", "meter draw", "over draw"},
        {"back draw", "over draw", "back draw", "meter draw"},
        {"back draw"}};
    for (size_t i = 0; i < std::size(changes); ++i)
    {
      changes[i]();
      log.clear();
      EXPECT_TRUE(g.OnFrame());
      EXPECT_EQ(log, drawn[i]) << i;
      ASSERT_FALSE(g.LastDrawnArea().empty());
      for (const IGraphics::PixelRect& r : g.LastDrawnArea())
        EXPECT_LE(r.x + r.w, int(150 * scale)) << i; // "far" is left alone
      EXPECT_LE(test::differenceFromWholeDraw(g), kEdgeRounding) << i;
    }
  }
}

} // namespace
} // namespace iplug::igraphics
