// The editor page as the plug-in lays it out on a headless surface: every control of the four
// SRT variants in attach order (drawing order; the last lies on top), with its class, rectangle,
// tag, parameter, whether it takes the mouse and the texts it draws on a fresh instance.
#include "orvane/Orvane.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/orvane/editor/RecordedOrvane.h"
#include "tests/platform/igraphics/RecordingGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::test::RecordingGraphics;

// One control as the test expects it. It is compared as the string describe() makes, so a mismatch
// prints both lines in full.
struct Row
{
  std::string cls;
  IRECT rect;
  // -1 when the control has no tag.
  int tag;
  // -1 when the control is bound to no parameter.
  int param;
  bool mouse; // takes the mouse: visible and not ignoring it
  std::string texts;
};

// Names the control's dynamic type. If demangling fails, the mangled name is used. Everything up
// to the last "::" is dropped, so "telmarro::controls::UpdatePillControl" gives
// "UpdatePillControl".
std::string className(const IControl& c)
{
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
  std::string full = status == 0 && name ? name : typeid(c).name();
  // std::free does nothing on nullptr, so a failed demangle frees nothing.
  std::free(name);
  const size_t scope = full.rfind("::");
  return scope == std::string::npos ? full : full.substr(scope + 2);
}

// Rounds to hundredths and prints with %g, so whole edges print bare ("880") and the logo's right
// edge, 28 + 22 x 220 / 48 = 128.833…, prints "128.83".
std::string number(float v)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::round(double(v) * 100.0) / 100.0);
  return text;
}

// One line per control: class, [L,T,R,B], tag, parameter, "mouse" or "still", then the drawn texts
// in quotes.
std::string describe(const Row& r)
{
  return r.cls + " [" + number(r.rect.L) + "," + number(r.rect.T) + "," + number(r.rect.R) + "," +
         number(r.rect.B) + "] tag " + std::to_string(r.tag) + " param " + std::to_string(r.param) +
         (r.mouse ? " mouse" : " still") + " '" + r.texts + "'";
}

// The texts the control draws, in drawing order, joined by "|".
std::string drawnTexts(RecordingGraphics& recorder, IControl& c)
{
  // Draws the control onto the recording surface and keeps only its DrawText calls.
  std::string texts;
  for (const std::string& call : recorder.record([&] { c.Draw(recorder); }))
  {
    constexpr std::string_view kDrawText = "DrawText '";
    if (!call.starts_with(kDrawText))
      continue;
    // The text ends at the last "' " of the recorded call, so a quote inside the text stays part
    // of it.
    const size_t end = call.rfind("' ");
    texts += (texts.empty() ? "" : "|") + call.substr(kDrawText.size(), end - kDrawText.size());
  }
  return texts;
}

// The meter's scale, with minus signs, and its readout.
constexpr const char* kMeterScale = "0|\xE2\x88\x92"
                                    "12|\xE2\x88\x92"
                                    "24|\xE2\x88\x92"
                                    "48|-inf";

// A knob group about the column's centre x: the knob, its label and its typed caption.
void knobGroup(std::vector<Row>& rows, float x, int param, const char* label, const char* caption)
{
  // Knob 60 wide centred on x; for x = 70 it spans 40 to 100.
  rows.push_back({"RingKnobControl", {x - 30, 394, x + 30, 454}, -1, param, true, ""});
  // The label is 96 wide and does not take the mouse.
  rows.push_back({"ITextControl", {x - 48, 462, x + 48, 478}, -1, -1, false, label});
  // The caption is 104 wide and bound to the same parameter as the knob.
  rows.push_back({"TypedCaptionControl", {x - 52, 480, x + 52, 494}, -1, param, true, caption});
}

// The page of a fresh instance: NDI on but not yet started, SRT off, nothing typed.
std::vector<Row> expectedPage(int mode, int codec)
{
  // Every row without a tag or a parameter uses -1, as GetTag and GetParamIdx report for these
  // controls.
  constexpr int kNoTag = -1;
  constexpr int kNone = -1;
  std::vector<Row> rows = {
      {"Background", {0, 0, 880, 562}, kNoTag, kNone, false, ""},
      {"IPanelControl", {14, 96, 866, 508}, kNoTag, kNone, false, ""},
      // NDI column
      {"IPanelControl", {380, 108, 381, 496}, kNoTag, kNone, false, ""},
      {"StateLineControl", {28, 144, 366, 164}, kNoTag, kNone, false, "Starting"},
      {"DropoutsControl", {28, 176, 366, 196}, kNoTag, kNone, true, "DROPOUTS|0|Reset"},
      {"FeedNameControl",
       {28, 214, 366, 376},
       kNoTag,
       kNone,
       false,
       "FEED NAME|Orvane|The host gives no track name, so the feed is called Orvane."},
  };
  // Both NDI knobs sit at fresh values: 0.0 dB, and a 40 ms buffer that at the test's 44100 Hz is
  // 40 / 1000 x 44100 = 1764 samples.
  knobGroup(rows, 70, Orvane::kParamNdiLevel, "LEVEL", "0.0 dB");
  knobGroup(rows, 170, Orvane::kParamNdiBuffer, "BUFFER", "40 ms \xC2\xB7 1764 smp");
  // These rows are drawn after the knobs: the meter and the shade over the NDI column, then its
  // title and its toggle, which reads SENDING on a fresh instance.
  const std::vector<Row> ndiTop = {
      {"FeedMeterControl", {300, 376, 372, 502}, kNoTag, kNone, false, kMeterScale},
      {"ShadeControl", {14, 136, 379, 508}, kNoTag, kNone, false, ""},
      {"ITextControl", {28, 110, 200, 134}, kNoTag, kNone, false, "NDI\xC2\xAE"},
      {"PillToggleControl", {268, 108, 364, 132}, kNoTag, Orvane::kParamNdi, true, "SENDING"},
      // SRT column
      {"StateLineControl", {396, 144, 852, 164}, kNoTag, kNone, false, "Off"},
      {"DropoutsControl", {396, 176, 852, 196}, kNoTag, kNone, true, "DROPOUTS|0|Reset"},
      {"ITextControl", {396, 214, 520, 228}, kNoTag, kNone, false, "MODE"},
      {"SegmentControl",
       {396, 230, 562, 256},
       kNoTag,
       Orvane::kParamSrtMode,
       true,
       "CALLER|LISTENER"},
      {"ITextControl", {624, 214, 760, 228}, kNoTag, kNone, false, "CODEC"},
      {"SegmentControl", {624, 230, 778, 256}, kNoTag, Orvane::kParamSrtCodec, true, "AAC|PCM"},
  };
  rows.insert(rows.end(), ndiTop.begin(), ndiTop.end());
  // Listener mode (1) shows a fixed note where caller mode (0) shows an editable host field; both
  // rows fill the same rectangle.
  if (mode == 1)
  {
    rows.push_back({"ITextControl", {396, 270, 612, 284}, kNoTag, kNone, false, "LISTENING ON"});
    rows.push_back({"NoteControl",
                    {396, 291, 612, 322},
                    kNoTag,
                    kNone,
                    false,
                    "Every interface, one receiver at a time"});
  }
  else
  {
    rows.push_back({"ITextControl", {396, 270, 612, 284}, kNoTag, kNone, false, "HOST"});
    rows.push_back({"TextFieldControl", {396, 286, 612, 312}, kNoTag, kNone, true, ""});
  }
  // Port, latency, stream id and passphrase appear in every mode. The latency field draws its unit
  // before its value.
  const std::vector<Row> fields = {
      {"ITextControl", {624, 270, 708, 284}, kNoTag, kNone, false, "PORT"},
      {"TextFieldControl", {624, 286, 708, 312}, kNoTag, kNone, true, "9000"},
      {"ITextControl", {720, 270, 852, 284}, kNoTag, kNone, false, "LATENCY"},
      {"TextFieldControl", {720, 286, 852, 312}, kNoTag, kNone, true, "ms|200"},
      {"ITextControl", {396, 322, 612, 336}, kNoTag, kNone, false, "STREAM ID"},
      {"TextFieldControl", {396, 338, 612, 364}, kNoTag, kNone, true, ""},
      {"ITextControl", {624, 322, 796, 336}, kNoTag, kNone, false, "PASSPHRASE"},
      {"TextFieldControl", {624, 338, 796, 364}, kNoTag, kNone, true, ""},
      {"HoldButtonControl", {804, 341, 850, 361}, kNoTag, kNone, true, "Show"},
  };
  rows.insert(rows.end(), fields.begin(), fields.end());
  // The SRT knobs use the same geometry as the NDI knobs, centred at 438 and 534.
  knobGroup(rows, 438, Orvane::kParamSrtLevel, "LEVEL", "0.0 dB");
  knobGroup(rows, 534, Orvane::kParamSrtBuffer, "BUFFER", "40 ms \xC2\xB7 1764 smp");
  // PCM (codec 1) replaces the bitrate group with a note. AAC uses a knob group centred at 630
  // built by hand, because its caption is an ICaptionControl rather than a typed caption.
  if (codec == 1)
    rows.push_back({"NoteControl",
                    {592, 400, 712, 462},
                    kNoTag,
                    kNone,
                    false,
                    "PCM, 24-bit, resampled|from 44.1 kHz to 48|kHz. About 2.9 Mbit/s."});
  else
  {
    rows.push_back(
        {"RingKnobControl", {600, 394, 660, 454}, kNoTag, Orvane::kParamSrtBitrate, true, ""});
    rows.push_back({"ITextControl", {582, 462, 678, 478}, kNoTag, kNone, false, "BITRATE"});
    rows.push_back({"ICaptionControl",
                    {578, 480, 682, 494},
                    kNoTag,
                    Orvane::kParamSrtBitrate,
                    true,
                    "auto 192 kbps"});
  }
  // The shade over the whole panel is drawn after both columns. The settings menu has an empty
  // rectangle and takes no mouse.
  const std::vector<Row> tail = {
      {"FeedMeterControl", {786, 376, 858, 502}, kNoTag, kNone, false, kMeterScale},
      {"ShadeControl", {381, 136, 866, 508}, kNoTag, kNone, false, ""},
      {"ITextControl", {396, 110, 520, 134}, kNoTag, kNone, false, "SRT"},
      {"PillToggleControl", {756, 108, 852, 132}, kNoTag, Orvane::kParamSrt, true, "OFF"},
      {"ShadeControl", {14, 96, 866, 508}, kNoTag, kNone, false, ""},
      // Header
      {"ITextControl", {28, 48, 716, 82}, Orvane::kTitleTag, kNone, false, "ORVANE"},
      {"PillToggleControl", {746, 47, 852, 77}, kNoTag, Orvane::kParamBypass, true, "ACTIVE"},
      {"SettingsMenuControl", {0, 0, 0, 0}, kNoTag, kNone, false, ""},
      {"UpdatePillControl", {576, 47, 736, 77}, kNoTag, kNone, true, ""},
      {"PresetBarControl", {0, 0, 880, 32}, kNoTag, kNone, true, "no preset|Save|Save as|Delete"},
      // Footer: the logo drawing is 220 x 48 units.
      {"ISVGControl", {28, 524, 28 + 22.f * 220.f / 48.f, 546}, kNoTag, kNone, true, ""},
      {"ITextControl", {300, 527, 852, 543}, Orvane::kStatusTag, kNone, false, ""},
      {"AttributionControl",
       {230, 527, 650, 543},
       kNoTag,
       kNone,
       true,
       "NDI\xC2\xAE is a registered trademark of Vizrt NDI AB.|ndi.video"},
      {"CornerScaleControl", {866, 548, 878, 560}, kNoTag, kNone, true, ""},
  };
  rows.insert(rows.end(), tail.begin(), tail.end());
  return rows;
}

// Each of the four mode and codec pairs gets a fresh instance, because the page's rows depend on
// both parameters.
TEST(OrvanePage, EveryVariantAttachesItsControlsInDrawingOrder)
{
  for (const int mode : {0, 1})
  {
    for (const int codec : {0, 1})
    {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", codec " + std::to_string(codec));
      orvane::test::RecordedOrvane plug;
      // The rate fixes the sample counts in the buffer captions (1764 at 44100 Hz).
      plug.SetSampleRate(44100.0);
      plug.GetParam(Orvane::kParamSrtMode)->Set(mode);
      plug.GetParam(Orvane::kParamSrtCodec)->Set(codec);
      iplug::igraphics::ScriptedResponder responder;
      auto* g = static_cast<IGraphics*>(plug.OpenWindow(nullptr));
      ASSERT_NE(g, nullptr);
      g->SetPlatform(&responder);
      g->OnFrame(); // the polling controls take their values

      // The texts are drawn on a separate recording surface with both bundled fonts loaded, one
      // control at a time.
      RecordingGraphics recorder(plug, 880, 562);
      recorder.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
      recorder.LoadFont("RobotoCondensed-Bold", "RobotoCondensed-Bold.ttf");
      std::vector<std::string> actual;
      for (int i = 0; i < g->NControls(); ++i)
      {
        IControl& c = *g->GetControl(i);
        // A control takes the mouse only when it is visible and does not ignore the mouse.
        actual.push_back(describe({className(c), c.GetRECT(), c.GetTag(), c.GetParamIdx(),
                                   !c.IsHidden() && !c.GetIgnoreMouse(), drawnTexts(recorder, c)}));
        // Every control's click area equals its drawn rectangle, and no control belongs to a
        // group.
        EXPECT_EQ(c.GetTargetRECT(), c.GetRECT()) << actual.back();
        EXPECT_STREQ(c.GetGroup(), "") << actual.back();
      }
      std::vector<std::string> expected;
      for (const Row& row : expectedPage(mode, codec))
        expected.push_back(describe(row));
      // The comparison runs to the longer list, padding with "(none)", so an extra or missing
      // control shows at its index and every later row still gets checked.
      for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i)
        EXPECT_EQ(i < actual.size() ? actual[i] : "(none)",
                  i < expected.size() ? expected[i] : "(none)")
            << "control " << i;
      // The page keeps mouse-over on and does not lay itself out again on resize.
      EXPECT_TRUE(g->MouseOverEnabled());
      EXPECT_FALSE(g->GetLayoutOnResize());
      g->SetPlatform(nullptr);
      plug.CloseWindow();
    }
  }
}

} // namespace
