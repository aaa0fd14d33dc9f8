// The buffer captions under the NDI and SRT buffer knobs, drawn with the bundle's font: every
// buffer length at every host rate reads whole inside the caption's box.
#include "orvane/Orvane.h"
#include "orvane/plugin/TypedCaptionControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/orvane/editor/RecordedOrvane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using iplug::igraphics::IBlend;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

// A surface that keeps each text drawn on it, with its style and box.
class TextCatcher : public IGraphics
{
public:
  using IGraphics::IGraphics;

  struct Drawn
  {
    IText style;
    std::string text;
    IRECT box;
  };
  std::vector<Drawn> drawn;

  void DrawText(const IText& style, const char* str, const IRECT& bounds,
                const IBlend* blend = nullptr) override
  {
    drawn.push_back({style, str ? str : "", bounds});
    IGraphics::DrawText(style, str, bounds, blend);
  }
};

constexpr double kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
constexpr int kShortestMs = 10;
constexpr int kLongestMs = 1000;

std::string millis(int ms)
{
  return std::to_string(ms) + " ms";
}

// Each caption shows either its whole text or the milliseconds alone, and what it shows is no
// wider than its box; a cut would drop digits at both ends (a centred text clipped to its box).
TEST(OrvaneBufferCaption, EveryLengthReadsWholeAtEveryRate)
{
  orvane::test::RecordedOrvane plug;
  iplug::igraphics::ScriptedResponder responder;
  auto* g = static_cast<IGraphics*>(plug.OpenWindow(nullptr));
  ASSERT_NE(g, nullptr);
  g->SetPlatform(&responder);
  TextCatcher surface(plug, 880, 562);
  ASSERT_TRUE(surface.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));

  std::vector<typed_value::TypedCaptionControl*> captions;
  for (int i = 0; i < g->NControls(); ++i)
  {
    auto* caption = dynamic_cast<typed_value::TypedCaptionControl*>(g->GetControl(i));
    if (caption && (caption->GetParamIdx() == Orvane::kParamNdiBuffer ||
                    caption->GetParamIdx() == Orvane::kParamSrtBuffer))
      captions.push_back(caption);
  }
  ASSERT_EQ(captions.size(), 2u);

  std::vector<std::string> faults;
  int whole = 0;
  int shortened = 0;
  for (const double rate : kRates)
  {
    plug.SetSampleRate(rate);
    for (int ms = kShortestMs; ms <= kLongestMs; ++ms)
    {
      for (auto* caption : captions)
      {
        plug.GetParam(caption->GetParamIdx())->Set(ms);
        surface.drawn.clear();
        caption->Draw(surface);
        const std::string full =
            millis(ms) + " \xC2\xB7 " + std::to_string(std::lround(ms / 1000.0 * rate)) + " smp";
        const std::string where = std::to_string(int(rate)) + " Hz, " + millis(ms) + ": ";
        if (surface.drawn.size() != 1)
        {
          faults.push_back(where + std::to_string(surface.drawn.size()) + " texts");
          continue;
        }
        const TextCatcher::Drawn& d = surface.drawn.front();
        IRECT bounds;
        const float width = surface.MeasureText(d.style, d.text.c_str(), bounds);
        if (d.text == full)
          ++whole;
        else if (d.text == millis(ms))
          ++shortened;
        else
          faults.push_back(where + "shows '" + d.text + "'");
        if (width > d.box.W() || !(d.box == caption->GetRECT()))
          faults.push_back(where + "'" + d.text + "' is " + std::to_string(width) +
                           " wide in a box of " + std::to_string(d.box.W()));
      }
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  EXPECT_GT(whole, 0);
  EXPECT_GT(shortened, 0);

  // The lengths of the report, and the longest five-digit count at 48 kHz: the sample count
  // shows wherever it fits, if need be a hair smaller.
  const struct
  {
    double rate;
    int ms;
    const char* shown;
  } cases[] = {
      {48000, 999, "999 ms \u00b7 47952 smp"},
      {48000, 1000, "1000 ms"},
      {96000, 1000, "1000 ms"},
      {44100, 227, "227 ms \u00b7 10011 smp"},
      {192000, 40, "40 ms \u00b7 7680 smp"},
      {384000, 40, "40 ms \u00b7 15360 smp"},
  };
  for (const auto& c : cases)
  {
    plug.SetSampleRate(c.rate);
    plug.GetParam(Orvane::kParamSrtBuffer)->Set(c.ms);
    surface.drawn.clear();
    captions.back()->Draw(surface);
    ASSERT_EQ(surface.drawn.size(), 1u);
    EXPECT_EQ(surface.drawn.front().text, c.shown) << c.rate << " Hz, " << c.ms << " ms";
  }
  g->SetPlatform(nullptr);
  plug.CloseWindow();
}

} // namespace
