// The page's frames as the window runs them: a page at rest draws nothing frame after frame, and
// a meter that moves is drawn on the next frame, alone with what lies under it, to the pixels a
// whole draw of the page gives, at every editor size.
#include "orvane/Orvane.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/orvane/editor/RecordedOrvane.h"
#include "tests/orvane/srt/sender/FreeUdpPort.h"
#include "tests/platform/igraphics/Picture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace
{

using iplug::igraphics::IGraphics;

// The page in an open window on a clock that the test moves, with SRT on as a listener. The
// sender's thread does nothing, so the status line stays as run() leaves it.
struct OpenPage
{
  orvane::test::RecordedOrvane plug;
  stream_panel::PanelClock::TimePoint now{};
  iplug::igraphics::ScriptedResponder responder;
  IGraphics* g = nullptr;

  OpenPage(bool ndi, float scale)
  {
    plug.SetSampleRate(48000.0);
    plug.setPanelClock(stream_panel::PanelClock([this] { return now; }));
    plug.srtOutput().setThreadStarter([](std::function<void()>) { return std::thread([] {}); });
    plug.GetParam(Orvane::kParamNdi)->Set(ndi ? 1.0 : 0.0);
    plug.GetParam(Orvane::kParamSrt)->Set(1.0);
    plug.GetParam(Orvane::kParamSrtMode)->Set(1.0);
    plug.GetParam(Orvane::kParamSrtPort)->Set(orvane::srt::test::freeUdpPort());
    g = static_cast<IGraphics*>(plug.OpenWindow(nullptr));
    if (!g)
      return;
    g->SetPlatform(&responder);
    plug.applyEditorScale(scale);
    plug.OnIdle();
    g->OnFrame();
  }
  ~OpenPage()
  {
    if (g)
      g->SetPlatform(nullptr);
    plug.CloseWindow();
    plug.srtOutput().stop();
  }
  OpenPage(const OpenPage&) = delete;
  OpenPage& operator=(const OpenPage&) = delete;
};

TEST(OrvanePageRedraw, AtRestNothingIsDrawnAndAMovingMeterIsDrawnAloneOnTheNextFrame)
{
  for (const float scale : {0.75f, 1.f, 1.5f, 2.f})
  {
    SCOPED_TRACE(scale);
    OpenPage window(false, scale);
    ASSERT_NE(window.g, nullptr);
    Orvane& plug = window.plug;
    IGraphics* g = window.g;
    auto& now = window.now;
    g->OnFrame();

    for (int i = 0; i < 3; ++i)
    {
      now += std::chrono::milliseconds(17);
      plug.OnIdle();
      EXPECT_FALSE(g->OnFrame()) << "frame " << i;
      EXPECT_TRUE(g->LastDrawnArea().empty());
    }

    std::vector<double> left(64, 0.0);
    std::vector<double> right(64, 0.0);
    left[10] = -0.5;
    right[20] = 0.25;
    const double* block[] = {left.data(), right.data()};
    plug.srtInput().push(block, 2, 64, 1.0f);
    now += std::chrono::milliseconds(17);
    EXPECT_TRUE(g->OnFrame());
    int64_t area = 0;
    for (const IGraphics::PixelRect& r : g->LastDrawnArea())
      area += int64_t(r.w) * r.h;
    cairo_surface_t* s = g->Surface();
    const int64_t page =
        int64_t(cairo_image_surface_get_width(s)) * cairo_image_surface_get_height(s);
    EXPECT_GT(area, 0);
    EXPECT_LT(area * 20, page); // the meter, not the page
    EXPECT_EQ(iplug::igraphics::test::differenceFromWholeDraw(*g), 0);
  }
}

// Both meters swept frame after frame, drawn in the rows that moved and the readouts: every frame
// gives the pixels of a whole draw, and so does the first frame after a new accent (a rebuild) or
// a new editor size, where a meter that named only the rows it moved before would leave the old
// colour or scale behind.
TEST(OrvanePageRedraw, SweptMetersDrawAsTheWholePageAcrossAnAccentAndASizeChange)
{
  OpenPage window(true, 2.f);
  ASSERT_NE(window.g, nullptr);
  Orvane& plug = window.plug;
  IGraphics* g = window.g;
  auto& now = window.now;

  std::vector<double> left(64, 0.0);
  std::vector<double> right(64, 0.0);
  int frameNo = 0;
  const auto sweep = [&](int frames)
  {
    for (int i = 0; i < frames; ++i, ++frameNo)
    {
      SCOPED_TRACE(frameNo);
      left[10] = 0.05 + 0.9 * std::abs(std::sin(0.15 * frameNo));
      right[20] = -(0.05 + 0.9 * std::abs(std::cos(0.15 * frameNo)));
      const double* block[] = {left.data(), right.data()};
      plug.ndiInput().push(block, 2, 64, 1.0f);
      plug.srtInput().push(block, 2, 64, 1.0f);
      now += std::chrono::milliseconds(17);
      g->OnFrame();
      EXPECT_EQ(iplug::igraphics::test::differenceFromWholeDraw(*g), 0);
    }
  };
  sweep(12);
  plug.setAccentIndex((plug.accentIndex() + 1) % 6);
  plug.OnIdle();
  sweep(6);
  plug.applyEditorScale(1.5f);
  plug.OnIdle();
  sweep(6);
}

} // namespace
