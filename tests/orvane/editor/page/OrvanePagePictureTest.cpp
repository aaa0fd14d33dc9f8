// The whole page as a user sees it, against the pictures stored beside this file: the four SRT
// variants with SRT on at scale 1, and a fresh instance at the scales the editor offers. The
// page is held still: the panel clock is pinned (no blinking phase, no meter motion), the SRT
// sender stays in the state it starts in, and the NDI runtime names the machine "STUDIO".
// scripts/update-pictures stores new pictures.
#include "orvane/Orvane.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/orvane/editor/RecordedOrvane.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"
#include "tests/platform/igraphics/Picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace
{

using iplug::igraphics::IGraphics;
using namespace std::chrono_literals;

// Before any test starts the runtime, which reads the name once.
const bool kMachinePinned = setenv("NDI_RUNTIME_MACHINE", "STUDIO", 1) == 0;

struct Page
{
  const char* name;
  bool srtOn;
  int mode;
  int codec;
  float scale;
};

class PagePicture : public ::testing::TestWithParam<Page>
{
};

TEST_P(PagePicture, LooksAsStored)
{
  ASSERT_TRUE(kMachinePinned);
  const Page& page = GetParam();
  orvane::test::RecordedOrvane plug;
  plug.SetSampleRate(44100.0);
  plug.setPanelClock(
      stream_panel::PanelClock([] { return stream_panel::PanelClock::TimePoint{}; }));
  // The sender's thread does nothing, so it stays calling or listening, as run() leaves it.
  plug.srtOutput().setThreadStarter([](std::function<void()>) { return std::thread([] {}); });
  if (page.srtOn)
  {
    plug.GetParam(Orvane::kParamSrt)->Set(1.0);
    plug.GetParam(Orvane::kParamSrtMode)->Set(page.mode);
    plug.GetParam(Orvane::kParamSrtCodec)->Set(page.codec);
    plug.setSrtText({"studio-b.example", "studio-b/main", "correct horse battery"});
  }
  iplug::igraphics::ScriptedResponder responder;
  auto* g = static_cast<IGraphics*>(plug.OpenWindow(nullptr));
  ASSERT_NE(g, nullptr);
  g->SetPlatform(&responder);
  plug.applyEditorScale(page.scale);
  plug.OnIdle();
  ASSERT_TRUE(orvane::srt::test::waitFor(
      [&]
      {
        return plug.ndiOutput().state() == orvane::ndi::NdiOutput::kSending &&
               !plug.ndiOutput().sourceName().empty();
      }));
  plug.OnIdle();
  g->OnFrame();

  const std::string file = std::string("page-") + page.name + ".png";
  iplug::igraphics::test::expectStoredPicture(*g, std::string(ORVANE_BINARY_DIR) + "/" + file,
                                              std::string(ORVANE_TEST_DIR) + "/" + file);
  g->SetPlatform(nullptr);
  plug.CloseWindow();
  plug.srtOutput().stop();
}

INSTANTIATE_TEST_SUITE_P(
    Page, PagePicture,
    ::testing::Values(Page{"caller-aac", true, 0, 0, 1.f}, Page{"caller-pcm", true, 0, 1, 1.f},
                      Page{"listener-aac", true, 1, 0, 1.f}, Page{"listener-pcm", true, 1, 1, 1.f},
                      Page{"fresh-75", false, 0, 0, 0.75f}, Page{"fresh-100", false, 0, 0, 1.f},
                      Page{"fresh-150", false, 0, 0, 1.5f}, Page{"fresh-200", false, 0, 0, 2.f}),
    [](const auto& info)
    {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

} // namespace
