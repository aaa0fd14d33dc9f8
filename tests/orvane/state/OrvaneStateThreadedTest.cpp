// The host may save and restore the state on its own thread while the main thread runs the idle
// driver and resizes the open editor; under TSan this shows any unguarded shared member.
#include "orvane/Orvane.h"
#include "orvane/plugin/StateChunk.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{

TEST(OrvaneStateThreads, HostThreadStateCallsDoNotRaceTheEditor)
{
  std::unique_ptr<Orvane> p(iplug::MakePlug(nullptr));
  auto* g = static_cast<iplug::igraphics::IGraphics*>(p->OpenWindow(nullptr));
  ASSERT_NE(g, nullptr);
  iplug::igraphics::ScriptedResponder responder;
  g->SetPlatform(&responder);

  orvane::plugin::StateChunk s;
  s.values.assign(12, 0.0);
  s.values[Orvane::kParamNdi] = 1.0;
  s.editorWidth = 1320;
  s.editorHeight = 843;
  iplug::IByteChunk restore;
  ASSERT_TRUE(s.write(restore));

  std::atomic<bool> stop{false};
  std::thread host(
      [&]
      {
        for (int i = 0; i < 200 && !stop; ++i)
        {
          iplug::IByteChunk saved;
          EXPECT_TRUE(p->SerializeState(saved));
          EXPECT_GT(p->UnserializeState(i % 2 ? saved : restore, 0), 0);
        }
      });
  const float scales[] = {0.75f, 1.f, 1.5f, 2.f};
  for (int i = 0; i < 200; ++i)
  {
    p->applyEditorScale(scales[i % 4]);
    p->setAccentIndex(i % 6);
    p->OnIdle();
    g->OnFrame();
  }
  stop = true;
  host.join();
  g->SetPlatform(nullptr);
  p->CloseWindow();
}

} // namespace
