// The settings menu on a headless surface: its items and marks, and what each choice does.
#include "orvane/panel/SettingsMenuControl.h"

#include "orvane/panel/NdiSite.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;
using iplug::igraphics::ScriptedResponder;

constexpr IRECT kAnchor(820, 6, 852, 26);
constexpr int kChecked = IPopupMenu::Item::kChecked;

class SettingsMenu : public ::testing::Test
{
protected:
  SettingsMenu()
      : g(delegate, 880, 562)
  {
    g.SetPlatform(&responder);
  }

  // Every callback records its call in `calls`; addUpdateItems appends `updateItems` items.
  SettingsMenuControl::Actions recording()
  {
    SettingsMenuControl::Actions actions;
    actions.getScale = [this]
    {
      return scale;
    };
    actions.setScale = [this](float s)
    {
      std::ostringstream call;
      call << "scale " << s;
      calls.push_back(call.str());
    };
    actions.getColour = [this]
    {
      return colour;
    };
    actions.setColour = [this](int i)
    {
      calls.push_back("colour " + std::to_string(i));
    };
    actions.addUpdateItems = [this](IPopupMenu& menu)
    {
      for (int i = 0; i < updateItems; ++i)
        menu.AddItem(("update item " + std::to_string(i)).c_str(), -1,
                     updatesOn && i == 0 ? kChecked : 0);
    };
    actions.updateChosen = [this](int i)
    {
      calls.push_back("update " + std::to_string(i));
    };
    actions.openNdiSite = [this]
    {
      calls.push_back("ndi");
    };
    return actions;
  }

  SettingsMenuControl& attach(SettingsMenuControl::Actions actions, const char* version = "0.4.2")
  {
    menu = new SettingsMenuControl(std::move(actions), version);
    g.AttachControl(menu);
    return *menu;
  }

  // Opens the menu, lets the user answer (an index, or -1 to dismiss) and returns what was shown.
  ScriptedResponder::SeenMenu openAndAnswer(int answer)
  {
    if (answer < 0)
      responder.dismissMenu();
    else
      responder.chooseMenuItem(answer);
    menu->OpenAt(kAnchor);
    g.OnFrame();
    EXPECT_FALSE(g.GetOpenPopupMenu());
    return responder.menus().back();
  }

  // The indices of the items with a check mark.
  static std::set<int> marked(const ScriptedResponder::SeenMenu& seen)
  {
    std::set<int> indices;
    for (int i = 0; i < int(seen.flags.size()); ++i)
    {
      if (seen.flags[size_t(i)] & kChecked)
        indices.insert(i);
    }
    return indices;
  }

  iplug::igraphics::test::TestDelegate delegate;
  IGraphics g;
  ScriptedResponder responder;
  SettingsMenuControl* menu = nullptr;
  std::vector<std::string> calls;
  float scale = 1.f;
  int colour = 5;
  int updateItems = 2;
  bool updatesOn = true;
};

TEST_F(SettingsMenu, OffersAccentsSizesUpdateItemsAndTheProductLines)
{
  attach(recording());
  const auto seen = openAndAnswer(-1);
  EXPECT_EQ(seen.items, (std::vector<std::string>{
                            "Green",
                            "Red",
                            "Orange",
                            "Blue",
                            "Purple",
                            "DAW color",
                            "",
                            "Window 0.75x",
                            "Window 1x",
                            "Window 1.5x",
                            "Window 2x",
                            "",
                            "update item 0",
                            "update item 1",
                            "Orvane 0.4.2",
                            "NDI\u00ae is a registered trademark of Vizrt NDI AB.",
                            stream_panel::kNdiSiteLabel,
                        }));
  EXPECT_EQ(seen.flags, (std::vector<int>{0, 0, 0, 0, 0, 4, 8, 0, 4, 0, 0, 8, 4, 0, 1, 1, 0}));
  EXPECT_EQ(seen.anchor, kAnchor);
  EXPECT_TRUE(calls.empty()); // dismissed
  // Never drawn, never hit.
  EXPECT_TRUE(menu->IsHidden());
  EXPECT_EQ(g.GetControlAt(0, 0), nullptr);
}

// Each opening marks the accent and the size of the moment; a size within 0.02 of the editor's
// scale counts as that size, so an odd size after a host resize marks none.
TEST_F(SettingsMenu, EachOpeningMarksTheCurrentAccentAndSize)
{
  attach(recording());
  const struct
  {
    int colour;
    float scale;
    bool updatesOn;
    std::set<int> marked;
  } cases[] = {
      {5, 1.f, true, {5, 8, 12}},  {1, 1.01f, true, {1, 8, 12}},   {0, 1.03f, true, {0, 12}},
      {3, 0.75f, false, {3, 7}},   {4, 1.981f, true, {4, 10, 12}}, {2, 1.5f, true, {2, 9, 12}},
      {1, 1.1363636f, false, {1}}, {9, 1.f, true, {8, 12}},
  };
  for (const auto& c : cases)
  {
    colour = c.colour;
    scale = c.scale;
    updatesOn = c.updatesOn;
    EXPECT_EQ(marked(openAndAnswer(-1)), c.marked) << c.colour << " " << c.scale;
  }
}

TEST_F(SettingsMenu, EachChoiceCallsItsAction)
{
  attach(recording());
  const struct
  {
    int index;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"colour 0"}},
      {1, {"colour 1"}},
      {4, {"colour 4"}},
      {5, {"colour 5"}},
      {7, {"scale 0.75"}},
      {8, {"scale 1"}},
      {9, {"scale 1.5"}},
      {10, {"scale 2"}},
      {12, {"update 0"}},
      {13, {"update 1"}},
      {16, {"ndi"}},
      // Separators and the two disabled lines cannot be chosen: the menu is dismissed.
      {6, {}},
      {11, {}},
      {14, {}},
      {15, {}},
      {17, {}},
  };
  for (const auto& c : cases)
  {
    calls.clear();
    openAndAnswer(c.index);
    EXPECT_EQ(calls, c.calls) << c.index;
  }
}

// A selection reported for an item the user cannot choose does nothing, whatever the framework.
TEST_F(SettingsMenu, SeparatorsAndDisabledLinesDoNothingWhenReported)
{
  attach(recording());
  for (int index : {6, 11, 14, 15, 17, -1})
  {
    calls.clear();
    menu->OpenAt(kAnchor);
    IPopupMenu* open = g.GetOpenPopupMenu()->menu;
    open->SetChosenItemIdx(index);
    menu->OnPopupMenuSelection(open, 0);
    EXPECT_TRUE(calls.empty()) << index;
    g.DismissPopupMenu();
  }
  menu->OpenAt(kAnchor);
  IPopupMenu other;
  other.AddItem("Green");
  other.SetChosenItemIdx(0);
  menu->OnPopupMenuSelection(&other, 0); // not this control's menu
  menu->OnPopupMenuSelection(nullptr, 0);
  EXPECT_TRUE(calls.empty());
}

// The items after the update items keep their meaning however many update items there are.
TEST_F(SettingsMenu, PositionsFollowTheUpdateItemsAdded)
{
  attach(recording());
  for (int count : {0, 1, 2, 3})
  {
    updateItems = count;
    const int first = 12;
    for (int i = 0; i < count; ++i)
    {
      calls.clear();
      openAndAnswer(first + i);
      EXPECT_EQ(calls, std::vector<std::string>{"update " + std::to_string(i)}) << count;
    }
    calls.clear();
    const auto seen = openAndAnswer(first + count + 2);
    EXPECT_EQ(seen.items[size_t(first + count)], "Orvane 0.4.2") << count;
    EXPECT_EQ(calls, std::vector<std::string>{"ndi"}) << count;
    calls.clear();
    openAndAnswer(10);
    EXPECT_EQ(calls, std::vector<std::string>{"scale 2"}) << count;
  }
}

TEST_F(SettingsMenu, EmptyCallbacksAreSkipped)
{
  attach({}, nullptr);
  const auto seen = openAndAnswer(-1);
  ASSERT_EQ(seen.items.size(), 15u); // no update items
  EXPECT_EQ(seen.items[12], "Orvane ");
  EXPECT_EQ(marked(seen), (std::set<int>{0, 8})); // "Green" and "Window 1x"
  for (int index : {0, 5, 7, 10, 14})
    openAndAnswer(index);
  EXPECT_FALSE(g.GetOpenPopupMenu());
}

} // namespace
