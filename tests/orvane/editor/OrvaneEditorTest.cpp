#include "orvane/Orvane.h"
#include "orvane/plugin/StateChunk.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;

class Marker : public iplug::igraphics::IControl
{
public:
  Marker()
      : IControl(IRECT(0, 0, 10, 10))
  {
  }
  void Draw(IGraphics&) override {}
};

class OrvaneEditor : public ::testing::Test
{
protected:
  OrvaneEditor()
      : plug(iplug::MakePlug(nullptr))
  {
  }
  ~OrvaneEditor() override { close(); }

  IGraphics* open()
  {
    g = static_cast<IGraphics*>(plug->OpenWindow(nullptr));
    g->SetPlatform(&responder);
    return g;
  }
  void close()
  {
    if (g)
      g->SetPlatform(nullptr);
    plug->CloseWindow();
    g = nullptr;
  }
  std::pair<int, int> storedSize() const
  {
    int w = 0;
    int h = 0;
    plug->GetEditorSize(w, h);
    return {w, h};
  }
  // The editor size the state chunk holds.
  std::pair<int, int> chunkSize() const
  {
    iplug::IByteChunk chunk;
    EXPECT_TRUE(plug->SerializeState(chunk));
    orvane::plugin::StateChunk state;
    int end = 0;
    EXPECT_EQ(orvane::plugin::StateChunk::read(chunk, 0, 12, state, end),
              orvane::plugin::StateChunk::ReadResult::Read);
    return {state.editorWidth, state.editorHeight};
  }
  // A control that a rebuild would remove.
  void mark() { g->AttachControl(new Marker); }
  bool rebuilt() const
  {
    return g->NControls() == 0 || !dynamic_cast<Marker*>(g->GetControl(g->NControls() - 1));
  }

  std::unique_ptr<Orvane> plug;
  iplug::igraphics::ScriptedResponder responder;
  IGraphics* g = nullptr;
};

TEST_F(OrvaneEditor, ConstrainEditorResizeFitsInPlace)
{
  const struct
  {
    int w, h, fittedW, fittedH;
    bool accepted;
  } cases[] = {
      {880, 562, 880, 562, true},  {1320, 843, 1320, 843, true},    {660, 429, 660, 422, false},
      {660, 422, 660, 422, false}, {5000, 5000, 1760, 1124, false}, {1000, 562, 880, 562, false},
  };
  for (const auto& c : cases)
  {
    int w = c.w;
    int h = c.h;
    EXPECT_EQ(plug->ConstrainEditorResize(w, h), c.accepted) << c.w << " x " << c.h;
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.fittedW, c.fittedH)) << c.w << " x " << c.h;
  }
}

// Scales chosen in the settings menu (or beyond) and the draw scale each gives; sizes stay in
// points, so a platform scale of 2 does not raise the limit.
TEST_F(OrvaneEditor, ApplyEditorScaleKeepsToTheLimits)
{
  const struct
  {
    float platform, requested, drawScale;
    int windowW, windowH;
  } cases[] = {
      {1, 0.75f, 0.75f, 660, 421}, {1, 1, 1, 880, 562},         {1, 1.25f, 1.25f, 1100, 702},
      {1, 1.5f, 1.5f, 1320, 843},  {1, 2, 2, 1760, 1124},       {1, 3, 2, 1760, 1124},
      {2, 3, 2, 3520, 2248},       {2, 0.5f, 0.75f, 1320, 842},
  };
  open();
  for (const auto& c : cases)
  {
    g->SetPlatformWindowScale(c.platform);
    plug->applyEditorScale(1.f);
    plug->applyEditorScale(c.requested);
    EXPECT_FLOAT_EQ(g->GetDrawScale(), c.drawScale) << c.platform << " " << c.requested;
    EXPECT_EQ(g->Width(), 880);
    EXPECT_EQ(responder.windowSizes().back(), std::make_pair(c.windowW, c.windowH))
        << c.platform << " " << c.requested;
  }
  close();
  const auto before = storedSize();
  plug->applyEditorScale(1.5f); // closed: nothing
  EXPECT_EQ(storedSize(), before);
}

// The page is rescaled to show the fitted size itself, the size it stores.
TEST_F(OrvaneEditor, HostResizesAreFittedStoredAndRescaled)
{
  open();
  plug->OnParentWindowResize(1000, 700);
  EXPECT_EQ(storedSize(), std::make_pair(1000, 639));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 639.f / 562.f);
  EXPECT_EQ(std::make_pair(g->WindowWidth(), g->WindowHeight()), std::make_pair(1000, 639));
  plug->OnParentWindowResize(3000, 1000);
  EXPECT_EQ(storedSize(), std::make_pair(1566, 1000));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1566.f / 880.f);
  EXPECT_EQ(std::make_pair(g->WindowWidth(), g->WindowHeight()), std::make_pair(1566, 1000));
  // A size the page already shows resizes nothing.
  const size_t resizes = responder.windowSizes().size();
  const float scale = g->GetDrawScale();
  plug->OnParentWindowResize(1566, 1000);
  EXPECT_EQ(g->GetDrawScale(), scale);
  EXPECT_EQ(responder.windowSizes().size(), resizes);
  g->SetPlatformWindowScale(2);
  plug->OnParentWindowResize(1000, 700);
  EXPECT_EQ(storedSize(), std::make_pair(1000, 639));
  EXPECT_FLOAT_EQ(plug->platformScale(), 2.f);
  EXPECT_FLOAT_EQ(plug->editorScale(), 1000.f / 880.f);
}

// With the editor open the state chunk holds the surface's size, its design size times the draw
// scale truncated (after a host resize, the stored size); closed, the stored size.
TEST_F(OrvaneEditor, StateChunkHoldsTheOpenSurfacesSize)
{
  open();
  EXPECT_EQ(chunkSize(), std::make_pair(880, 562));
  plug->OnParentWindowResize(1000, 700);
  EXPECT_EQ(storedSize(), std::make_pair(1000, 639));
  EXPECT_EQ(chunkSize(), std::make_pair(1000, 639));
  plug->applyEditorScale(1.25f);
  EXPECT_EQ(chunkSize(), std::make_pair(1100, 702));
  plug->applyEditorScale(0.75f);
  EXPECT_EQ(chunkSize(), std::make_pair(660, 421));
  plug->OnParentWindowResize(1000, 700);
  close();
  plug->refreshPlatformScale();
  EXPECT_EQ(chunkSize(), std::make_pair(1000, 639));
}

// How a person or the host leaves the window before the state is saved: dragging the corner to
// a scale, choosing a scale in the settings menu, or the window manager resizing the window.
enum class SizedBy
{
  Corner,
  Menu,
  WindowManager
};

struct Sizing
{
  SizedBy by;
  float scale;
  int width, height;
};

// The window the first round leaves, then five rounds of saving the state and opening a fresh
// instance from it: each reopened window shows the saved size, and saves it again, open or
// closed.
TEST(OrvaneEditorSize, SavedSizesComeBackWholeRoundAfterRound)
{
  std::vector<Sizing> sizings;
  for (const float scale : {0.75f, 0.8f, 0.875f, 0.9f, 0.999f, 1.f, 1.1f, 1.2345f, 1.25f, 4.f / 3.f,
                            1.4f, 1.5f, 1.6f, 1.7f, 1.75f, 1.8f, 1.9f, 1.99f, 2.f})
    sizings.push_back({SizedBy::Corner, scale, 0, 0});
  for (const float scale : {0.75f, 1.f, 1.25f, 1.5f, 2.f, 1.13f})
    sizings.push_back({SizedBy::Menu, scale, 0, 0});
  const std::pair<int, int> windowManager[] = {
      {1000, 700},  {879, 562},   {1101, 703}, {1100, 702}, {661, 421}, {660, 421},  {700, 500},
      {3000, 1000}, {1759, 1123}, {1200, 700}, {999, 999},  {881, 563}, {1333, 851}, {5000, 5000}};
  for (const auto& [w, h] : windowManager)
    sizings.push_back({SizedBy::WindowManager, 0, w, h});

  constexpr int kRounds = 5;
  iplug::igraphics::ScriptedResponder responder;
  for (const Sizing& sizing : sizings)
  {
    const std::string what =
        (sizing.by == SizedBy::Corner ? "corner at " + std::to_string(sizing.scale)
         : sizing.by == SizedBy::Menu ? "menu at " + std::to_string(sizing.scale)
                                      : "window manager at " + std::to_string(sizing.width) +
                                            " x " + std::to_string(sizing.height));
    iplug::IByteChunk saved;
    std::pair<int, int> savedSize;
    for (int round = 0; round <= kRounds; ++round)
    {
      SCOPED_TRACE(what + ", round " + std::to_string(round));
      std::unique_ptr<Orvane> plug(iplug::MakePlug(nullptr));
      if (round > 0)
      {
        ASSERT_GT(plug->UnserializeState(saved, 0), 0);
      }
      auto* g = static_cast<IGraphics*>(plug->OpenWindow(nullptr));
      g->SetPlatform(&responder);
      plug->refreshPlatformScale(); // an idle tick before the window is sized
      if (round == 0)
      {
        switch (sizing.by)
        {
        case SizedBy::Corner:
          g->Resize(880, 562, sizing.scale, true);
          break;
        case SizedBy::Menu:
          plug->applyEditorScale(sizing.scale);
          break;
        case SizedBy::WindowManager:
          plug->OnParentWindowResize(sizing.width, sizing.height);
          break;
        }
      }
      // Saved at once, as a host may save and close right after a drag.
      const std::pair<int, int> window{g->WindowWidth(), g->WindowHeight()};
      if (round > 0)
      {
        EXPECT_EQ(window, savedSize);
      }
      iplug::IByteChunk open;
      ASSERT_TRUE(plug->SerializeState(open));
      g->SetPlatform(nullptr);
      plug->CloseWindow();
      plug->refreshPlatformScale();
      iplug::IByteChunk closed;
      ASSERT_TRUE(plug->SerializeState(closed));

      orvane::plugin::StateChunk openState;
      orvane::plugin::StateChunk closedState;
      int end = 0;
      ASSERT_EQ(orvane::plugin::StateChunk::read(open, 0, 12, openState, end),
                orvane::plugin::StateChunk::ReadResult::Read);
      ASSERT_EQ(orvane::plugin::StateChunk::read(closed, 0, 12, closedState, end),
                orvane::plugin::StateChunk::ReadResult::Read);
      const std::pair<int, int> openSize{openState.editorWidth, openState.editorHeight};
      const std::pair<int, int> closedSize{closedState.editorWidth, closedState.editorHeight};
      EXPECT_EQ(openSize, window);
      if (round > 0)
      {
        EXPECT_EQ(openSize, savedSize);
        EXPECT_EQ(closedSize, savedSize);
      }
      saved = std::move(open);
      savedSize = openSize;
    }
  }
}

TEST_F(OrvaneEditor, EditorOpensAtTheStoredSize)
{
  EXPECT_FLOAT_EQ(plug->editorScale(), 1.f);
  EXPECT_FLOAT_EQ(open()->GetDrawScale(), 1.f);
  close();
  plug->SetEditorSize(1320, 843);
  EXPECT_FLOAT_EQ(plug->editorScale(), 1.5f);
  EXPECT_FLOAT_EQ(open()->GetDrawScale(), 1.5f);
  close();
  plug->SetEditorSize(0, 0);
  EXPECT_FLOAT_EQ(plug->editorScale(), 1.f);
  EXPECT_FLOAT_EQ(open()->GetDrawScale(), 1.f);
}

TEST_F(OrvaneEditor, AccentIndicesAreClampedAndResolved)
{
  plug->setAccentIndex(7);
  EXPECT_EQ(plug->accentIndex(), 0);
  plug->setAccentIndex(3);
  plug->setAccentIndex(-1);
  EXPECT_EQ(plug->accentIndex(), 0);
  EXPECT_EQ(plug->resolvedAccent(255), iplug::igraphics::IColor(255, 21, 232, 121));
  plug->setAccentIndex(5);
  EXPECT_EQ(plug->resolvedAccent(128), iplug::igraphics::IColor(128, 21, 232, 121));
  plug->setAccentIndex(4);
  EXPECT_EQ(plug->resolvedAccent(255), iplug::igraphics::IColor(255, 134, 0, 255));
}

TEST_F(OrvaneEditor, AccentModeAndCodecChangesRebuildThePage)
{
  open();
  plug->OnIdle();
  mark();
  plug->setAccentIndex(plug->accentIndex()); // the same index asks for nothing
  plug->SetParameterValueFromHost(Orvane::kParamSrtLevel, -6.0);
  plug->OnIdleTick();
  EXPECT_FALSE(rebuilt());

  plug->setAccentIndex(1);
  plug->OnIdleTick();
  EXPECT_TRUE(rebuilt());
  mark();
  plug->OnIdleTick(); // the rebuilt page matches: no further rebuild
  EXPECT_FALSE(rebuilt());

  for (int param : {Orvane::kParamSrtMode, Orvane::kParamSrtCodec})
  {
    plug->SetParameterValueFromHost(param, 1.0);
    plug->OnIdleTick();
    EXPECT_TRUE(rebuilt()) << param;
    mark();
  }
}

TEST_F(OrvaneEditor, RebuildWaitsForAnOpenTextEntry)
{
  open();
  plug->OnIdle();
  mark();
  auto* field = g->GetControl(g->NControls() - 1);
  g->CreateTextEntry(*field, {}, IRECT(0, 0, 10, 10), "typing");
  plug->setAccentIndex(2);
  plug->OnIdleTick();
  plug->OnIdleTick();
  EXPECT_FALSE(rebuilt());
  g->CommitTextEntry();
  plug->OnIdleTick();
  EXPECT_TRUE(rebuilt());
}

TEST_F(OrvaneEditor, ARequestWithTheEditorClosedIsDropped)
{
  plug->SetParameterValueFromHost(Orvane::kParamSrtMode, 1.0);
  plug->OnIdleTick();
  open();
  mark();
  plug->OnIdleTick(); // the page was built in the new mode when it opened
  EXPECT_FALSE(rebuilt());
}

} // namespace
