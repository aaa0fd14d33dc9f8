#include "orvane/Orvane.h"
#include "orvane/plugin/StateChunk.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST_F(OrvaneEditor, HostResizesAreFittedStoredAndRescaled)
{
  open();
  plug->OnParentWindowResize(1000, 700);
  EXPECT_EQ(storedSize(), std::make_pair(1000, 639));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1000.f / 880.f);
  plug->OnParentWindowResize(3000, 1000);
  EXPECT_EQ(storedSize(), std::make_pair(1566, 1000));
  EXPECT_FLOAT_EQ(g->GetDrawScale(), 1000.f / 562.f);
  g->SetPlatformWindowScale(2);
  plug->OnParentWindowResize(1000, 700);
  EXPECT_EQ(storedSize(), std::make_pair(1000, 639));
  EXPECT_FLOAT_EQ(plug->platformScale(), 2.f);
  EXPECT_FLOAT_EQ(plug->editorScale(), 1000.f / 880.f);
}

// With the editor open the state chunk holds the surface's size, its design size times the draw
// scale truncated, which may be a point below the stored window size; closed, the stored size.
TEST_F(OrvaneEditor, StateChunkHoldsTheOpenSurfacesSize)
{
  open();
  EXPECT_EQ(chunkSize(), std::make_pair(880, 562));
  plug->OnParentWindowResize(1000, 700);
  EXPECT_EQ(storedSize(), std::make_pair(1000, 639));
  EXPECT_EQ(chunkSize(), std::make_pair(1000, 638));
  plug->applyEditorScale(0.75f);
  EXPECT_EQ(chunkSize(), std::make_pair(660, 421));
  plug->OnParentWindowResize(1000, 700);
  close();
  plug->refreshPlatformScale();
  EXPECT_EQ(chunkSize(), std::make_pair(1000, 639));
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
