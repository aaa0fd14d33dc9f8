// A headless surface with the pill's font, an update check driven through its fetch hook, and an
// update pill that records every rectangle it reports.
#pragma once

#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "telmarro/controls/UpdatePillControl.h"
#include "telmarro/json/quote.h"
#include "tests/platform/igraphics/TestDelegate.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace telmarro::testing
{

inline const std::string kFontDir = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF";
// The pill's place and text style in the editor's header.
inline constexpr iplug::igraphics::IRECT kPillBounds(576, 47, 736, 77);
inline const iplug::igraphics::IText kPillStyle(11, iplug::igraphics::IColor(255, 250, 250, 250),
                                                "Roboto-Regular");

inline std::string feedOffering(const std::string& version)
{
  return "{\"orvane\": {\"version\": " + json::quote(version) + ", \"page\": \"/orvane\"}}";
}

class PillFixture : public ::testing::Test
{
protected:
  explicit PillFixture(int width = 880, int height = 562, float scale = 1.f)
      : g(delegate, width, height, 60, scale)
  {
    g.SetPlatform(&responder);
    g.AddResourcePath(kFontDir);
    EXPECT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
    g.EnableMouseOver(true);
  }

  // The feed answers with `body` and the update worker's task runs once.
  void offer(const std::string& body)
  {
    harness.answer.status = 200;
    harness.answer.body = body;
    harness.now += updates::kCheckIntervalSeconds;
    check->checkIfDue();
    check->reload();
  }

  controls::UpdatePillControl& attach(const iplug::igraphics::IRECT& bounds = kPillBounds)
  {
    pill = new controls::UpdatePillControl(bounds, kPillStyle, check.get(),
                                           [this](const iplug::igraphics::IRECT& r)
                                           { moves.push_back(r); });
    g.AttachControl(pill);
    return *pill;
  }

  float labelWidth(const std::string& label,
                   const iplug::igraphics::IText& style = kPillStyle) const
  {
    iplug::igraphics::IRECT measured;
    g.MeasureText(style, label.c_str(), measured);
    return measured.W();
  }

  CheckHarness harness;
  std::unique_ptr<updates::UpdateCheck> check = harness.make();
  iplug::igraphics::test::TestDelegate delegate;
  iplug::igraphics::IGraphics g;
  iplug::igraphics::ScriptedResponder responder;
  controls::UpdatePillControl* pill = nullptr;
  std::vector<iplug::igraphics::IRECT> moves;
};

} // namespace telmarro::testing
