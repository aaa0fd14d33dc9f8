#include "orvane/plugin/TypedCaptionControl.h"
#include "orvane/plugin/SendTypedValue.h"
#include "platform/igraphics/IVKnobControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "platform/iplug/WDL_String.h"
#include "tests/platform/igraphics/RecordingGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace typed_value
{
namespace
{

using iplug::igraphics::COLOR_TRANSPARENT;
using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IControl;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using iplug::igraphics::IVKnobControl;
using iplug::igraphics::ScriptedResponder;
using iplug::igraphics::test::RecordingGraphics;

enum
{
  kLevel,
  kBuffer,
  kPort,
  kLength,
  kParams
};

// A plug-in's parameters as the captions see them, and what the host was told.
class Delegate : public iplug::igraphics::test::RecordingDelegate
{
public:
  Delegate()
      : RecordingDelegate(kParams)
  {
    GetParam(kLevel)->InitDouble("Level", 0.0, -60.0, 12.0, 0.1, "dB");
    GetParam(kBuffer)->InitDouble("Buffer", 512.0, 64.0, 4096.0, 1.0, "smp");
    GetParam(kPort)->InitInt("Port", 9000, 1, 65535, "");
    // Milliseconds with a second reading in samples at 48 kHz.
    GetParam(kLength)->InitDouble("Length", 40.0, 10.0, 100000.0, 1.0, "smp");
    GetParam(kLength)->SetDisplayFunc(
        [](double value, WDL_String& display)
        { display.SetFormatted(0, "%d ms \u00b7 %d", int(value), int(value) * 48); });
  }
};

const IColor kDim(107, 250, 250, 250);
const IColor kWhite(255, 250, 250, 250);
const IText kCaptionStyle(11.5f, kDim, "Roboto-Regular", EAlign::Center);
const IText kEntryStyle(11.5f, kWhite, "Roboto-Regular", EAlign::Center,
                        iplug::igraphics::EVAlign::Middle, 0.f, IColor(255, 30, 30, 30), kWhite);
const IRECT kCaptionRect(18, 480, 122, 494);
const std::vector<std::string> kNothing;
const std::vector<std::string> kOneGesture{"begin 0", "send 0", "end 0"};

class TypedCaption : public ::testing::Test
{
protected:
  TypedCaption()
      : g(delegate, 880, 562)
  {
    g.SetPlatform(&responder);
    g.EnableMouseOver(true);
    caption = static_cast<TypedCaptionControl*>(g.AttachControl(new TypedCaptionControl(
        kCaptionRect, kLevel, kCaptionStyle, COLOR_TRANSPARENT, true, kEntryStyle)));
    g.OnFrame();
  }

  // Clicks the caption and lets the scripted user type, then returns what the host was told.
  std::vector<std::string> type(const std::string& text,
                                ScriptedResponder::Finish finish = ScriptedResponder::Finish::Enter)
  {
    responder.typeText(text, finish);
    g.OnMouseDown(kCaptionRect.MW(), kCaptionRect.MH(), IMouseMod(true));
    g.OnMouseUp(kCaptionRect.MW(), kCaptionRect.MH(), IMouseMod(true));
    delegate.events.clear(); // the press's own empty gesture
    g.OnFrame();
    return delegate.events;
  }
  double level() const { return delegate.GetParam(kLevel)->Value(); }

  Delegate delegate;
  ScriptedResponder responder;
  RecordingGraphics g;
  TypedCaptionControl* caption;
};

// Typed texts and what they do to the level (-60 to 12 dB) starting from 0 dB: a number is sent
// as one gesture, clamped to the range; anything else changes nothing and tells the host nothing.
TEST_F(TypedCaption, TypedTextsSetTheParameterAsOneGesture)
{
  const struct
  {
    const char* text;
    ScriptedResponder::Finish finish;
    double level;
    std::vector<std::string> events;
  } cases[] = {
      {"-6", ScriptedResponder::Finish::Enter, -6.0, kOneGesture},
      {"\xE2\x88\x92"
       "3,5 dB",
       ScriptedResponder::Finish::Enter, -3.5, kOneGesture},
      {"999", ScriptedResponder::Finish::Enter, 12.0, kOneGesture},
      {"-1e9", ScriptedResponder::Finish::Enter, -1.0, kOneGesture},
      {"-1000000000", ScriptedResponder::Finish::Enter, -60.0, kOneGesture},
      {"4.04", ScriptedResponder::Finish::ClickOutside, 4.04, kOneGesture},
      {"abc", ScriptedResponder::Finish::Enter, 0.0, kNothing},
      {"   ", ScriptedResponder::Finish::Enter, 0.0, kNothing},
      {"-", ScriptedResponder::Finish::Enter, 0.0, kNothing},
      {"2k", ScriptedResponder::Finish::Enter, 2.0, kOneGesture},
      {"7", ScriptedResponder::Finish::Escape, 0.0, kNothing},
  };
  for (const auto& c : cases)
  {
    delegate.GetParam(kLevel)->Set(0.0);
    g.OnFrame();
    EXPECT_EQ(type(c.text, c.finish), c.events) << c.text;
    EXPECT_NEAR(level(), c.level, 1e-9) << c.text;
    EXPECT_FALSE(g.IsTextEntryOpen()) << c.text;
  }
}

// The value goes through the parameter's own snapping: a whole-number parameter rounds halves
// away from zero, and the result is what every control bound to it shows.
TEST_F(TypedCaption, SteppedParametersSnapAndEveryBoundControlFollows)
{
  auto* knob = new IVKnobControl(IRECT(40, 394, 100, 454), kPort);
  auto* portCaption = new TypedCaptionControl(IRECT(200, 480, 300, 494), kPort, kCaptionStyle,
                                              COLOR_TRANSPARENT, false, kEntryStyle);
  g.AttachControl(knob);
  g.AttachControl(portCaption);
  g.OnFrame();
  for (const auto& [text, port] : {std::pair{"1234.5", 1235}, std::pair{"0", 1},
                                   std::pair{"70000", 65535}, std::pair{"-2.5", 1}})
  {
    delegate.events.clear();
    ASSERT_TRUE(sendTypedValue(*portCaption, kPort, text, false)) << text;
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"begin 2", "send 2", "end 2"})) << text;
    EXPECT_EQ(delegate.GetParam(kPort)->Int(), port) << text;
    const double normalized = delegate.GetParam(kPort)->GetNormalized();
    EXPECT_DOUBLE_EQ(knob->GetValue(), normalized) << text;
    EXPECT_DOUBLE_EQ(portCaption->GetValue(), normalized) << text;
    EXPECT_TRUE(knob->DirtyFlag()) << text;
    EXPECT_DOUBLE_EQ(caption->GetValue(), delegate.GetParam(kLevel)->GetNormalized()) << text;
    g.OnFrame();
  }
  EXPECT_TRUE(sendTypedValue(*portCaption, kPort, "2k", true));
  EXPECT_EQ(delegate.GetParam(kPort)->Int(), 2000);
}

TEST_F(TypedCaption, TypingMovesTheKnobAboveWithoutASecondGesture)
{
  auto* knob = static_cast<IVKnobControl*>(g.AttachControl(new IVKnobControl(
      IRECT(40, 394, 100, 454), kLevel, "",
      iplug::igraphics::DEFAULT_STYLE.WithShowLabel(false).WithShowValue(false))));
  g.OnFrame();
  EXPECT_EQ(type("-30"), kOneGesture);
  EXPECT_DOUBLE_EQ(knob->GetValue(), 30.0 / 72.0);
  g.OnFrame();
  EXPECT_TRUE(delegate.events == kOneGesture); // redrawing sends nothing more
}

TEST_F(TypedCaption, RefusedSendsTellTheHostNothing)
{
  auto* detached = new TypedCaptionControl(kCaptionRect, kLevel, kCaptionStyle, COLOR_TRANSPARENT,
                                           true, kEntryStyle);
  EXPECT_FALSE(sendTypedValue(*caption, -1, "5", false));
  EXPECT_FALSE(sendTypedValue(*caption, kLevel, nullptr, false));
  EXPECT_FALSE(sendTypedValue(*caption, kParams, "5", false));
  EXPECT_FALSE(sendTypedValue(*detached, kLevel, "5", false));
  EXPECT_FALSE(sendTypedValue(*caption, kLevel, "dB", false));
  EXPECT_TRUE(delegate.events.empty());
  EXPECT_EQ(level(), 0.0);
  // A detached caption draws nothing and ignores the mouse and completions.
  EXPECT_TRUE(g.record([&] { detached->Draw(g); }).empty());
  detached->OnMouseDown(20, 487, IMouseMod(true));
  detached->OnTextEntryCompletion("5", 0);
  EXPECT_TRUE(delegate.events.empty());
  delete detached;
}

// The entry opens over the caption with the current display text (not the default, and without
// the unit), from a left click or a double click; other buttons and clicks while an entry is
// open do nothing.
TEST_F(TypedCaption, EntryOpensWithTheCurrentValue)
{
  delegate.GetParam(kLevel)->Set(-12.5);
  g.OnFrame();
  g.OnMouseDown(20, 480, IMouseMod(false, true)); // right button, on the top-left edge
  g.OnMouseUp(20, 480, IMouseMod(false, true));
  EXPECT_FALSE(g.IsTextEntryOpen());

  g.OnMouseDblClick(kCaptionRect.L, kCaptionRect.T, IMouseMod(true));
  g.OnMouseUp(kCaptionRect.L, kCaptionRect.T, IMouseMod(true));
  ASSERT_TRUE(g.IsTextEntryOpen());
  EXPECT_EQ(g.GetOpenTextEntry()->entry.text(), "-12.5");
  EXPECT_EQ(g.GetOpenTextEntry()->entry.maxLength(), TypedCaptionControl::kEntryLength);
  EXPECT_EQ(g.GetOpenTextEntry()->bounds, IRECT(18, 478, 122, 496));
  EXPECT_EQ(g.GetOpenTextEntry()->style.mTextEntryBGColor, IColor(255, 30, 30, 30));
  EXPECT_EQ(delegate.GetParam(kLevel)->Value(), -12.5); // the double click did not reset it

  // A second click, on the caption or straight at the control, leaves the open entry alone.
  g.GetTextEntryEditor()->type("4");
  g.OnMouseDown(kCaptionRect.MW(), kCaptionRect.MH(), IMouseMod(true));
  g.OnMouseUp(kCaptionRect.MW(), kCaptionRect.MH(), IMouseMod(true));
  caption->OnMouseDown(kCaptionRect.MW(), kCaptionRect.MH(), IMouseMod(true));
  caption->OnMouseDblClick(kCaptionRect.MW(), kCaptionRect.MH(), IMouseMod(true));
  ASSERT_TRUE(g.IsTextEntryOpen());
  EXPECT_EQ(g.GetOpenTextEntry()->entry.text(), "4");

  // The right and bottom edges are outside the caption: a click there commits the entry and
  // opens nothing new.
  g.OnMouseDown(kCaptionRect.R, kCaptionRect.B + 2, IMouseMod(true));
  g.OnMouseUp(kCaptionRect.R, kCaptionRect.B + 2, IMouseMod(true));
  EXPECT_FALSE(g.IsTextEntryOpen());
  EXPECT_EQ(level(), 4.0);
}

TEST_F(TypedCaption, DrawsDimAndWhiteUnderThePointer)
{
  delegate.GetParam(kLevel)->Set(-6.0);
  g.OnFrame();
  const std::string dim = "DrawText '-6.0 dB' Roboto-Regular 11.5 (107,250,250,250) centre "
                          "[18,480,122,494]";
  const std::string white = "DrawText '-6.0 dB' Roboto-Regular 11.5 (255,250,250,250) centre "
                            "[18,480,122,494]";
  EXPECT_EQ(g.record([&] { caption->Draw(g); }), std::vector<std::string>{dim});
  g.OnMouseOver(kCaptionRect.MW(), kCaptionRect.MH(), IMouseMod());
  EXPECT_TRUE(caption->DirtyFlag());
  EXPECT_EQ(g.record([&] { caption->Draw(g); }), std::vector<std::string>{white});
  EXPECT_EQ(caption->GetText().mFGColor, kDim);                  // its own colour is kept
  g.OnMouseOver(kCaptionRect.MW(), kCaptionRect.B, IMouseMod()); // just below: outside
  EXPECT_EQ(g.record([&] { caption->Draw(g); }), std::vector<std::string>{dim});
}

// A caption a little too wide for its box is drawn a hair smaller, one far too wide leaves out its
// second reading, and a text that is still too wide is drawn smaller; the digits are always all
// there, inside the box.
TEST_F(TypedCaption, TooWideACaptionIsShortenedButNeverCut)
{
  const std::string fonts = "/usr/share/fonts/truetype/roboto/unhinted";
  g.AddResourcePath(fonts);
  g.AddResourcePath(fonts + "/RobotoTTF");
  ASSERT_TRUE(g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf"));
  const struct
  {
    int param;
    double value;
    float width;
    std::string shown;
    bool smaller;
  } cases[] = {
      {kLength, 40, 104, "40 ms \u00b7 1920 smp", false},
      {kLength, 40, 90, "40 ms \u00b7 1920 smp", true}, // a hair smaller
      {kLength, 40, 80, "40 ms", false},
      {kLength, 1000, 104, "1000 ms", false},
      {kLength, 100000, 104, "100000 ms", false},
      {kLength, 1000, 30, "1000 ms", true},
      {kBuffer, 4096, 104, "4096 smp", false},
      {kBuffer, 4096, 30, "4096 smp", true},
  };
  for (const auto& c : cases)
  {
    const IRECT box(200, 300, 200 + c.width, 314);
    auto* shown = static_cast<TypedCaptionControl*>(g.AttachControl(new TypedCaptionControl(
        box, c.param, kCaptionStyle, COLOR_TRANSPARENT, true, kEntryStyle)));
    delegate.GetParam(c.param)->Set(c.value);
    const std::vector<std::string> drawn = g.record([&] { shown->Draw(g); });
    ASSERT_EQ(drawn.size(), 1u) << c.value;
    const std::string prefix = "DrawText '" + c.shown + "' Roboto-Regular ";
    ASSERT_TRUE(drawn[0].starts_with(prefix)) << drawn[0];
    const float size = std::stof(drawn[0].substr(prefix.size()));
    EXPECT_EQ(size < kCaptionStyle.mSize, c.smaller) << drawn[0];
    // The record gives the size to six digits, a hair more than the size drawn.
    constexpr float kPrinted = 0.01f;
    IRECT bounds;
    EXPECT_LE(g.MeasureText(IText(size, kDim, "Roboto-Regular"), c.shown.c_str(), bounds),
              c.width + kPrinted)
        << drawn[0];
    EXPECT_EQ(shown->GetText().mSize, kCaptionStyle.mSize); // its own style is kept
  }
}

} // namespace
} // namespace typed_value
