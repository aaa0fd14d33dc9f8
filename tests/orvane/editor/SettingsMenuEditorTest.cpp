// The settings menu and the update pill in Orvane's open editor, bound to the plug-in as the page
// binds them, with the update record left by a check that found a newer version.
#include "orvane/Orvane.h"
#include "orvane/SettingsActions.h"

#include "orvane/panel/NdiSite.h"
#include "orvane/panel/SettingsMenuControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "telmarro/controls/UpdatePillControl.h"
#include "tests/telmarro/controls/PillFixture.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::ScriptedResponder;
using telmarro::controls::UpdatePillControl;
using telmarro::testing::feedOffering;
using telmarro::testing::kPillBounds;
using telmarro::testing::kPillStyle;

// The anchor handed to OpenAt for every opening in these tests; the responder records the menu it
// was shown with.
constexpr IRECT kMenuButton(820, 6, 852, 26);
// The first update item follows six accents, a separator, four sizes and a second separator: 6 + 1
// + 4 + 1 = 12.
constexpr int kUpdateItem = 12;
// Items after the update items are counted from 12 plus their number, so the NDI site line at 16
// holds when the bound actions add two update items (12 + 2 + 2).
constexpr int kVendorItem = 16;

class SettingsInEditor : public ::testing::Test
{
protected:
  // The harness runs one check that is answered 200 with an offering of 0.5.0, leaving its update
  // record in the harness directory. The environment then points the data directory at that
  // record. The plug-in is made only after the environment is set.
  SettingsInEditor()
  {
    harness.now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    harness.answer.status = 200;
    harness.answer.body = feedOffering("0.5.0");
    // The clock is set to the present second before the check, so the record carries the time of
    // this run.
    harness.make()->checkIfDue();
    ::setenv("TELMARRO_DATA_DIR", harness.dir.path().c_str(), 1);
    ::setenv("TELMARRO_UPDATES_URL", "http://127.0.0.1:9/updates.json", 1);

    plug.reset(iplug::MakePlug(nullptr));
    g = static_cast<IGraphics*>(plug->OpenWindow(nullptr));
    g->SetPlatform(&responder);
    // The pill reports each position it moves to; `moves` keeps them so the tests can see it
    // appear and vanish.
    pill = new UpdatePillControl(kPillBounds, kPillStyle, &plug->updateCheck(),
                                 [this](const IRECT& r) { moves.push_back(r); });
    // The menu is bound to this plug-in and this pill through the same actions the page uses, then
    // attached before the pill.
    menu = new SettingsMenuControl(orvane::settingsActions(*plug, *pill), "0.4.2");
    g->AttachControl(menu);
    g->AttachControl(pill);
    // The first frame lets the pill read the record and report where it shows.
    g->OnFrame();
  }
  ~SettingsInEditor() override
  {
    // The responder belongs to the fixture, so it is detached before the window closes.
    g->SetPlatform(nullptr);
    plug->CloseWindow();
  }

  ScriptedResponder::SeenMenu openAndChoose(int index)
  {
    responder.chooseMenuItem(index);
    menu->OpenAt(kMenuButton);
    g->OnFrame();
    return responder.menus().back();
  }
  ScriptedResponder::SeenMenu openAndDismiss()
  {
    responder.dismissMenu();
    menu->OpenAt(kMenuButton);
    g->OnFrame();
    return responder.menus().back();
  }
  // A rebuild replaces the page's controls, so the old menu's address no longer appears among them
  // once the rebuild has run.
  bool menuStillAttached() const
  {
    bool found = false;
    g->ForAllControls([&](iplug::igraphics::IControl& c) { found = found || &c == menu; });
    return found;
  }

  telmarro::testing::CheckHarness harness;
  std::unique_ptr<Orvane> plug;
  ScriptedResponder responder;
  IGraphics* g = nullptr;
  UpdatePillControl* pill = nullptr;
  SettingsMenuControl* menu = nullptr;
  std::vector<IRECT> moves;
};

// Item 1 is the second accent. The menu, as shown, marks only "DAW color" (flag 4 is the check
// mark). The rebuild waits for the idle tick, so the old menu is still attached until then.
TEST_F(SettingsInEditor, AnAccentChoiceRebuildsThePageInTheNewColour)
{
  const auto seen = openAndChoose(1);
  EXPECT_EQ(seen.flags[5], 4); // "DAW color", the default
  EXPECT_EQ(seen.flags[0], 0);
  EXPECT_EQ(plug->accentIndex(), 1);
  EXPECT_EQ(plug->resolvedAccent(255), iplug::igraphics::IColor(255, 233, 21, 90));
  ASSERT_TRUE(menuStillAttached());
  plug->OnIdleTick();
  EXPECT_FALSE(menuStillAttached());
}

TEST_F(SettingsInEditor, ASizeChoiceResizesTheWindowAndIsMarkedNextTime)
{
  const struct
  {
    int index;
    float scale;
    std::pair<int, int> window;
  } cases[] = {
      {9, 1.5f, {1320, 843}},
      {7, 0.75f, {660, 421}},
      {10, 2.f, {1760, 1124}},
      {8, 1.f, {880, 562}},
  };
  for (const auto& c : cases)
  {
    openAndChoose(c.index);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), c.scale) << c.index;
    EXPECT_FLOAT_EQ(plug->editorScale(), c.scale) << c.index;
    EXPECT_EQ(responder.windowSizes().back(), c.window) << c.index;
    const auto seen = openAndDismiss();
    for (int size = 7; size <= 10; ++size)
      EXPECT_EQ(seen.flags[size_t(size)], size == c.index ? 4 : 0) << c.index << " " << size;
  }
}

// The menu shows the state before the choice. Updates start on (marked), and choosing the item
// writes "updates-off" and hides the pill on the next frame. Choosing it again deletes the file
// and puts the pill back at its old rectangle. Neither switch fetches again.
TEST_F(SettingsInEditor, TheUpdateItemSwitchesTheOffFileAndThePill)
{
  const auto offFile = harness.dir.path() / "updates-off";
  const IRECT shown = pill->visiblePill();
  ASSERT_FALSE(shown.Empty());
  EXPECT_EQ(moves, std::vector<IRECT>{shown});

  EXPECT_EQ(openAndChoose(kUpdateItem).flags[kUpdateItem], 4);
  EXPECT_TRUE(std::filesystem::exists(offFile));
  g->OnFrame();
  EXPECT_TRUE(pill->visiblePill().Empty());
  EXPECT_TRUE(moves.back().Empty());

  EXPECT_EQ(openAndChoose(kUpdateItem).flags[kUpdateItem], 0);
  EXPECT_FALSE(std::filesystem::exists(offFile));
  g->OnFrame();
  EXPECT_EQ(pill->visiblePill(), shown);
  EXPECT_EQ(moves.back(), shown);
  EXPECT_EQ(openAndDismiss().flags[kUpdateItem], 4);
  EXPECT_EQ(harness.fetches, 1); // only the check that left the record
}

// Clicking the pill's centre opens its offering page and the vendor item opens the NDI site, in
// that order and nothing else.
TEST_F(SettingsInEditor, ThePillAndTheVendorItemOpenOnlyTheirPages)
{
  g->OnMouseDown(pill->visiblePill().MW(), pill->visiblePill().MH(), {});
  openAndChoose(kVendorItem);
  EXPECT_EQ(responder.openedUrls(), (std::vector<std::string>{"https://telmarro.example/orvane",
                                                              stream_panel::kNdiSiteUrl}));
}

} // namespace
