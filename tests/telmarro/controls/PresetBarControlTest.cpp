#include "telmarro/controls/PresetBarControl.h"

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace telmarro::controls
{
namespace
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::ScriptedResponder;

const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
const IRECT kBar(0, 0, 880, 32);
constexpr float kRowMiddle = 16.f;

// A preset store in memory behind the six hooks, with a record of the actions called.
struct FakePresets
{
  std::vector<std::string> names;
  std::string current;
  bool modified = false;
  std::vector<std::string> calls;

  PresetHooks hooks()
  {
    return {[this] { return names; },
            [this] { return current; },
            [this](const std::string& name)
            {
              calls.push_back("load " + name);
              current = name;
            },
            [this](const std::string& name)
            {
              calls.push_back("save " + name);
              if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
              current = name;
            },
            [this](const std::string& name)
            {
              calls.push_back("remove " + name);
              names.erase(std::remove(names.begin(), names.end(), name), names.end());
            },
            [this]
            {
              return modified;
            }};
  }
};

class PresetBar : public ::testing::Test
{
protected:
  PresetBar()
      : g(delegate, 880, 32)
  {
    g.SetPlatform(&responder);
    g.AddResourcePath(kFontDir);
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g.EnableMouseOver(true);
  }

  PresetBarControl* attach(bool withMenu = true, PresetHooks hooks = {})
  {
    if (!hooks.list)
      hooks = presets.hooks();
    PresetBarControl::MenuFunc onMenu;
    if (withMenu)
      onMenu = [this](const IRECT& r)
      {
        menuOpenedAt.push_back(r);
      };
    bar = static_cast<PresetBarControl*>(
        g.AttachControl(new PresetBarControl(kBar, {}, std::move(hooks), std::move(onMenu))));
    return bar;
  }
  void click(float x, float y = kRowMiddle)
  {
    g.OnMouseDown(x, y, IMouseMod(true));
    g.OnMouseUp(x, y, IMouseMod(true));
  }
  void clickRegion(int region) { click(bar->layout()[std::size_t(region - 1)].MW()); }
  void pointAt(int region)
  {
    g.OnMouseOver(bar->layout()[std::size_t(region - 1)].MW(), kRowMiddle, {});
  }

  iplug::igraphics::IGEditorDelegate delegate{0};
  ScriptedResponder responder;
  IGraphics g;
  FakePresets presets;
  PresetBarControl* bar = nullptr;
  std::vector<IRECT> menuOpenedAt;
};

std::string repeated(const std::string& text, int times)
{
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

bool isContinuation(char byte)
{
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where the character that begins at `start` ends: a lead byte takes up to three continuation
// bytes with it, a stray continuation byte stands alone.
std::size_t characterEndAfter(const std::string& text, std::size_t start)
{
  std::size_t end = start + 1;
  if (!isContinuation(text[start]))
  {
    while (end < text.size() && end - start <= 3 && isContinuation(text[end]))
      ++end;
  }
  return end;
}

// The start of the character that holds the byte before `end`.
std::size_t characterStartBefore(const std::string& text, std::size_t end)
{
  std::size_t start = 0;
  while (characterEndAfter(text, start) < end)
    start = characterEndAfter(text, start);
  return start;
}

void expectRect(const IRECT& actual, const IRECT& expected, const std::string& what)
{
  constexpr float kTolerance = 1e-3f;
  EXPECT_NEAR(actual.L, expected.L, kTolerance) << what;
  EXPECT_NEAR(actual.T, expected.T, kTolerance) << what;
  EXPECT_NEAR(actual.R, expected.R, kTolerance) << what;
  EXPECT_NEAR(actual.B, expected.B, kTolerance) << what;
}

// The editor's bar: every region where the page's design puts it.
TEST_F(PresetBar, LayoutOfTheEditorsBar)
{
  attach();
  const auto rects = bar->layout();
  const IRECT expected[] = {
      {22.2656f, 5.76f, 42.7456f, 26.24f},   {42.7456f, 5.76f, 252.7456f, 26.24f},
      {252.7456f, 5.76f, 273.2256f, 26.24f}, {283.4656f, 5.76f, 353.0976f, 26.24f},
      {356.3744f, 5.76f, 426.0064f, 26.24f}, {429.2832f, 5.76f, 498.9152f, 26.24f},
      {837.0496f, 5.76f, 857.5296f, 26.24f},
  };
  for (int i = 0; i < PresetBarControl::kRegionCount; ++i)
    expectRect(rects[std::size_t(i)], expected[i], "region " + std::to_string(i + 1));
}

// The name box takes what the row leaves, at most 210 points times the scale and at least one
// row height; a title moves the row right by 120 times the scale.
TEST_F(PresetBar, NameBoxWidthFollowsTheSpaceTheScaleAndTheTitle)
{
  const struct
  {
    IRECT bounds;
    bool withMenu;
    float scale;
    const char* title;
    float nameL, nameR;
  } cases[] = {
      {{0, 0, 880, 32}, false, 1.f, "", 42.7456f, 252.7456f},
      {{0, 0, 400, 32}, true, 1.f, "", 42.7456f, 100.64f},
      {{0, 0, 400, 32}, false, 1.f, "", 42.7456f, 125.8304f},
      {{0, 0, 200, 32}, true, 1.f, "", 42.7456f, 63.2256f},
      {{0, 0, 880, 32}, true, 1.5f, "", 42.7456f, 357.7456f},
      {{0, 0, 880, 32}, true, 1.f, "PRESETS", 162.7456f, 372.7456f},
  };
  for (const auto& c : cases)
  {
    PresetBarControl::Style style;
    style.scale = c.scale;
    style.title = c.title;
    PresetBarControl::MenuFunc onMenu;
    if (c.withMenu)
      onMenu = [](const IRECT&) {
      };
    const PresetBarControl control(c.bounds, style, {}, onMenu);
    const auto rects = control.layout();
    const std::string what = std::to_string(c.bounds.R) + (c.withMenu ? " menu " : " ") +
                             std::to_string(c.scale) + " " + c.title;
    EXPECT_NEAR(rects[1].L, c.nameL, 1e-3f) << what;
    EXPECT_NEAR(rects[1].R, c.nameR, 1e-3f) << what;
    if (!c.withMenu)
    {
      EXPECT_EQ(rects[6], IRECT()) << what;
    }
  }
}

// Points near the edges of the editor's regions: the regions and the gaps between them. Each
// rectangle holds its left and top edges, not its right and bottom ones; the menu region exists
// only with a menu callback.
TEST_F(PresetBar, HitTesting)
{
  const struct
  {
    float x, y;
    int withMenu, withoutMenu;
  } cases[] = {
      {22.27f, 16, 1, 1},  {22.26f, 16, 0, 0},  {42.74f, 16, 1, 1},  {42.75f, 16, 2, 2},
      {252.74f, 16, 2, 2}, {252.75f, 16, 3, 3}, {273.22f, 16, 3, 3}, {273.23f, 16, 0, 0},
      {283.46f, 16, 0, 0}, {283.47f, 16, 4, 4}, {353.1f, 16, 0, 0},  {356.38f, 16, 5, 5},
      {426.f, 16, 5, 5},   {429.29f, 16, 6, 6}, {498.91f, 16, 6, 6}, {498.92f, 16, 0, 0},
      {837.04f, 16, 0, 0}, {837.05f, 16, 7, 0}, {857.52f, 16, 7, 0}, {857.53f, 16, 0, 0},
      {300, 5.75f, 0, 0},  {300, 5.77f, 4, 4},  {300, 26.23f, 4, 4}, {300, 26.25f, 0, 0},
      {600, 16, 0, 0},     {10, 16, 0, 0},
  };
  const PresetBarControl withMenu(kBar, {}, {}, [](const IRECT&) {});
  const PresetBarControl withoutMenu(kBar, {}, {}, nullptr);
  for (const auto& c : cases)
  {
    EXPECT_EQ(withMenu.regionAt(c.x, c.y), c.withMenu) << c.x << ", " << c.y;
    EXPECT_EQ(withoutMenu.regionAt(c.x, c.y), c.withoutMenu) << c.x << ", " << c.y;
  }
  const auto rects = withMenu.layout();
  for (int region = 1; region <= PresetBarControl::kRegionCount; ++region)
  {
    const IRECT& r = rects[std::size_t(region - 1)];
    EXPECT_EQ(withMenu.regionAt(r.L, r.T), region);
    EXPECT_NE(withMenu.regionAt(r.R, r.MH()), region);
    EXPECT_NE(withMenu.regionAt(r.MW(), r.B), region);
  }
}

// The arrows load the neighbour in the list and wrap at both ends; without a current preset (or
// one that is not listed) the previous arrow loads the last and the next arrow the first.
TEST_F(PresetBar, ArrowsStepThroughTheListAndWrap)
{
  const struct
  {
    const char* current;
    int region;
    const char* loaded;
  } cases[] = {
      {"B", PresetBarControl::kNext, "C"},     {"B", PresetBarControl::kPrevious, "A"},
      {"C", PresetBarControl::kNext, "A"},     {"A", PresetBarControl::kPrevious, "C"},
      {"", PresetBarControl::kPrevious, "C"},  {"", PresetBarControl::kNext, "A"},
      {"X", PresetBarControl::kPrevious, "C"}, {"X", PresetBarControl::kNext, "A"},
  };
  attach();
  presets.names = {"A", "B", "C"};
  for (const auto& c : cases)
  {
    presets.current = c.current;
    presets.calls.clear();
    clickRegion(c.region);
    EXPECT_EQ(presets.calls, std::vector<std::string>{std::string("load ") + c.loaded})
        << c.current << " " << c.region;
  }

  presets.names = {"Only"};
  presets.current = "Only";
  presets.calls.clear();
  clickRegion(PresetBarControl::kNext);
  EXPECT_EQ(presets.calls, std::vector<std::string>{"load Only"});
}

TEST_F(PresetBar, WithoutPresetsTheArrowsAndTheListDoNothing)
{
  attach();
  g.OnFrame();
  bar->SetClean();
  clickRegion(PresetBarControl::kNext);
  clickRegion(PresetBarControl::kPrevious);
  clickRegion(PresetBarControl::kNameBox);
  EXPECT_TRUE(presets.calls.empty());
  EXPECT_FALSE(g.GetOpenPopupMenu().has_value());
  EXPECT_FALSE(bar->DirtyFlag());
}

TEST_F(PresetBar, ListPopupChecksTheCurrentPresetAndLoadsTheChoice)
{
  attach();
  presets.names = {"Bass", "Live", "Talk"};
  presets.current = "Live";
  clickRegion(PresetBarControl::kNameBox);
  responder.chooseMenuItem(2);
  g.OnFrame();
  ASSERT_EQ(responder.menus().size(), 1u);
  EXPECT_EQ(responder.menus()[0].items, presets.names);
  EXPECT_EQ(responder.menus()[0].flags, (std::vector<int>{0, 4, 0}));
  EXPECT_EQ(responder.menus()[0].anchor, bar->layout()[1]);
  EXPECT_EQ(presets.calls, std::vector<std::string>{"load Talk"});

  // Dismissed: nothing loads. The names offered stay those of the opening, whatever the list
  // says by the time of the choice.
  presets.calls.clear();
  clickRegion(PresetBarControl::kNameBox);
  responder.dismissMenu();
  g.OnFrame();
  clickRegion(PresetBarControl::kNameBox);
  presets.names = {"Other"};
  responder.chooseMenuItem(0);
  g.OnFrame();
  EXPECT_EQ(presets.calls, std::vector<std::string>{"load Bass"});
}

TEST_F(PresetBar, SaveUsesTheCurrentNameAndDoesNothingWithoutOne)
{
  attach();
  clickRegion(PresetBarControl::kSave);
  EXPECT_TRUE(presets.calls.empty());
  presets.current = "Live";
  clickRegion(PresetBarControl::kSave);
  EXPECT_EQ(presets.calls, std::vector<std::string>{"save Live"});
}

// "Save as" prompts over the name box with the current name; what is typed is saved without
// blanks at its ends, and a blank or cancelled entry saves nothing.
TEST_F(PresetBar, SaveAsPromptsForANameAndSavesItTrimmed)
{
  const struct
  {
    std::string typed;
    ScriptedResponder::Finish finish;
    std::vector<std::string> calls;
  } cases[] = {
      {" \tNew  Name \t", ScriptedResponder::Finish::Enter, {"save New  Name"}},
      {"Kept", ScriptedResponder::Finish::ClickOutside, {"save Kept"}},
      {" \t ", ScriptedResponder::Finish::Enter, {}},
      {"Cancelled", ScriptedResponder::Finish::Escape, {}},
  };
  attach();
  for (const auto& c : cases)
  {
    presets.names = {"Live"};
    presets.current = "Live";
    presets.calls.clear();
    clickRegion(PresetBarControl::kSaveAs);
    responder.typeText(c.typed, c.finish);
    g.OnFrame();
    EXPECT_EQ(presets.calls, c.calls) << c.typed;
  }
  ASSERT_FALSE(responder.entries().empty());
  const ScriptedResponder::SeenEntry& entry = responder.entries()[0];
  EXPECT_EQ(entry.initial, "Live");
  EXPECT_EQ(entry.maxLength, PresetBarControl::kNameEntryLength);
  expectRect(entry.bounds, {37.7456f, 5.76f, 257.7456f, 26.24f}, "prompt");
}

// The first click on "Delete" arms it, the second deletes the current preset. Moving to another
// region, leaving the bar or clicking elsewhere disarms it; a double click only arms it.
TEST_F(PresetBar, DeleteTakesTwoClicksAndIsDisarmedByOtherMoves)
{
  attach();
  const float deleteX = 464.f;
  const auto armed = [&]
  {
    return bar->armedForDeletion() == "Live";
  };
  const auto reset = [&]
  {
    presets.names = {"Live", "Talk"};
    presets.current = "Live";
    presets.calls.clear();
    g.OnMouseOut();
    g.OnMouseOver(deleteX, kRowMiddle, {});
    click(deleteX);
  };

  reset();
  EXPECT_TRUE(armed());
  EXPECT_TRUE(presets.calls.empty());
  g.OnMouseOver(deleteX + 5.f, kRowMiddle + 2.f, {}); // still on "Delete"
  click(deleteX);
  EXPECT_EQ(presets.calls, std::vector<std::string>{"remove Live"});
  EXPECT_FALSE(armed());

  reset();
  click(600.f); // empty bar space
  EXPECT_FALSE(armed());

  reset();
  pointAt(PresetBarControl::kSaveAs);
  EXPECT_FALSE(armed());

  reset();
  g.OnMouseOver(600.f, kRowMiddle, {}); // onto empty bar space: no region
  EXPECT_FALSE(armed());

  reset();
  g.OnMouseOut();
  EXPECT_FALSE(armed());

  reset();
  g.OnMouseDblClick(deleteX, kRowMiddle, IMouseMod(true));
  g.OnMouseUp(deleteX, kRowMiddle, IMouseMod(true));
  EXPECT_TRUE(armed());
  EXPECT_TRUE(presets.calls.empty());

  presets.current = "";
  click(deleteX);
  click(deleteX);
  EXPECT_TRUE(presets.calls.empty());
}

TEST_F(PresetBar, MenuButtonCallsBackWithItsRectangle)
{
  attach();
  clickRegion(PresetBarControl::kMenu);
  ASSERT_EQ(menuOpenedAt.size(), 1u);
  EXPECT_EQ(menuOpenedAt[0], bar->layout()[6]);
}

TEST_F(PresetBar, HoverFollowsThePointerAndLeaving)
{
  attach();
  EXPECT_EQ(bar->hoveredRegion(), 0);
  pointAt(PresetBarControl::kSave);
  EXPECT_EQ(bar->hoveredRegion(), PresetBarControl::kSave);
  click(bar->layout()[0].MW()); // clicks do not move the hover
  EXPECT_EQ(bar->hoveredRegion(), PresetBarControl::kSave);
  g.OnMouseOut();
  EXPECT_EQ(bar->hoveredRegion(), 0);
}

// Hooks that are missing or throw count as empty results and do nothing; nothing escapes.
TEST_F(PresetBar, MissingAndThrowingHooksAreHarmless)
{
  const auto fail = [](auto...) -> std::string
  {
    throw std::runtime_error("store failed");
  };
  PresetHooks throwing{[]() -> std::vector<std::string> { throw std::runtime_error("x"); },
                       fail,
                       [](const std::string&) { throw std::runtime_error("x"); },
                       [](const std::string&) { throw std::runtime_error("x"); },
                       [](const std::string&) { throw std::runtime_error("x"); },
                       []() -> bool
                       {
                         throw std::runtime_error("x");
                       }};
  for (PresetHooks hooks :
       {throwing, PresetHooks{[] { return std::vector<std::string>{"A"}; },
                              [] { return std::string("A"); }, nullptr, nullptr, nullptr, nullptr}})
  {
    g.RemoveAllControls();
    attach(true, hooks);
    EXPECT_NO_THROW({
      g.OnFrame();
      for (int region = 1; region <= PresetBarControl::kRegionCount; ++region)
      {
        pointAt(region);
        clickRegion(region);
        clickRegion(region);
      }
      responder.chooseMenuItem(0);
      g.OnFrame();
      clickRegion(PresetBarControl::kSaveAs);
      responder.typeText("Name");
      g.OnFrame();
      g.DrawAll();
    });
  }
}

// A name wider than the box keeps as many whole characters as fit before "…": never part of a
// multi-byte character, stray bytes cut one by one, and "…" alone when nothing else fits.
TEST_F(PresetBar, FittedTextKeepsWholeCharactersThatFit)
{
  attach();
  const iplug::igraphics::IText style = PresetBarControl::Style().textStyle;
  const auto width = [&](const std::string& text)
  {
    IRECT box;
    return g.MeasureText(style, text.c_str(), box);
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  const std::string longName(100000, 'W');
  const struct
  {
    const char* what;
    std::string text;
    float width;
  } cases[] = {
      {"fits whole", "Live", 100.f},
      {"ASCII", "A rather long preset name for the evening show", 100.f},
      {"two-byte letters", repeated("\xC3\xBC", 30), 30.f},
      {"three-byte letters", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 20.f},
      {"continuation bytes only", std::string(50, '\x80'), 40.f},
      {"lead byte with too many continuations", "\xC3\x80\x80\x80\x80\x80\x80", 20.f},
      {"long name", longName, 150.f},
      {"nothing fits", "Live", 1.f},
  };
  for (const auto& c : cases)
  {
    const std::string result = bar->fitted(g, style, c.text, c.width);
    if (width(c.text) <= c.width)
    {
      EXPECT_EQ(result, c.text) << c.what;
      continue;
    }
    ASSERT_GE(result.size(), ellipsis.size()) << c.what;
    const std::string kept = result.substr(0, result.size() - ellipsis.size());
    EXPECT_EQ(result.substr(kept.size()), ellipsis) << c.what;
    ASSERT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.what;
    EXPECT_TRUE(kept.size() == c.text.size() || kept.empty() ||
                characterEndAfter(c.text, characterStartBefore(c.text, kept.size())) == kept.size())
        << c.what;
    if (!kept.empty())
    {
      EXPECT_LE(width(result), c.width) << c.what;
    }
    // One character more would not fit.
    EXPECT_GT(width(c.text.substr(0, characterEndAfter(c.text, kept.size())) + ellipsis), c.width)
        << c.what;
  }
}

} // namespace
} // namespace telmarro::controls
