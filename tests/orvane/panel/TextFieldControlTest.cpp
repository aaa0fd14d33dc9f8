// The text field and the hold button on a headless surface that records their drawing calls.
#include "orvane/panel/TextFieldControl.h"
#include "orvane/panel/HoldButtonControl.h"
#include "platform/igraphics/ScriptedResponder.h"
#include "tests/orvane/panel/FieldStyles.h"
#include "tests/platform/igraphics/RecordingGraphics.h"
#include "tests/platform/igraphics/TestDelegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace stream_panel
{
namespace
{

using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;
using namespace stream_panel::field_test;
using iplug::igraphics::ScriptedResponder;
using Recording = iplug::igraphics::test::RecordingGraphics;

const std::string kBullet = "\xE2\x80\xA2";
constexpr IRECT kHostRect(396, 286, 612, 312);
constexpr IRECT kLatencyRect(720, 286, 852, 312);
constexpr IRECT kShowRect(804, 341, 850, 361);

std::string repeat(const std::string& s, int n)
{
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

class Fields : public ::testing::Test
{
protected:
  Fields()
      : g(delegate, 880, 562)
  {
    g.SetPlatform(&responder);
    g.AddResourcePath(kFontDir + "/RobotoTTF");
    g.LoadFont("Roboto-Regular", "Roboto-Regular.ttf");
    g.EnableMouseOver(true);
  }

  TextFieldControl* field(const IRECT& r, int maxLength, bool masked, const char* suffix)
  {
    auto* f = new TextFieldControl(
        r, kValue, kEntry, [this] { return value; },
        [this](const std::string& s) { stored.push_back(s); }, maxLength, masked,
        masked ? std::function<bool()>([this] { return reveal; }) : nullptr, suffix);
    g.AttachControl(f);
    g.OnFrame();
    return f;
  }
  void click(const IRECT& r, bool left = true)
  {
    g.OnMouseDown(r.MW(), r.MH(), IMouseMod(left, !left));
    g.OnMouseUp(r.MW(), r.MH(), IMouseMod(left, !left));
  }

  iplug::igraphics::test::TestDelegate delegate;
  ScriptedResponder responder;
  std::vector<bool> holds; // outlives the surface: a held button reports from its destructor
  Recording g;
  std::string value;
  bool reveal = false;
  std::vector<std::string> stored;
};

// What the field draws in each of its states: the box, its outline, the suffix at the right with
// the value's rectangle 22 points short of it, bullets per byte while masked.
TEST_F(Fields, DrawsEachStateAsSpecified)
{
  const std::string box = "FillRoundRect (255,14,14,14) [396,286,612,312] r5";
  const std::string boxLatency = "FillRoundRect (255,14,14,14) [720,286,852,312] r5";
  const std::string outline = "DrawRoundRect (56,250,250,250) [396,286,612,312] r5 th1";
  const std::string hover = "DrawRoundRect (107,250,250,250) [396,286,612,312] r5 th1";
  const std::string outlineLatency = "DrawRoundRect (56,250,250,250) [720,286,852,312] r5 th1";
  const std::string text = " Roboto-Regular 12 (219,250,250,250) near [405,286,603,312]";
  const std::string ms = "DrawText 'ms' Roboto-Regular 12 (107,250,250,250) far [729,286,843,312]";
  struct Case
  {
    const char* name;
    std::string value;
    bool masked;
    bool reveal;
    const char* suffix;
    bool hovered;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"plain",
       "192.0.2.5",
       false,
       false,
       nullptr,
       false,
       {box, outline, "DrawText '192.0.2.5'" + text}},
      {"hovered",
       "192.0.2.5",
       false,
       false,
       nullptr,
       true,
       {box, hover, "DrawText '192.0.2.5'" + text}},
      {"masked",
       "secret",
       true,
       false,
       nullptr,
       false,
       {box, outline, "DrawText '" + repeat(kBullet, 6) + "'" + text}},
      {"masked, a bullet per byte",
       "\xC3\xA9t\xC3\xA9",
       true,
       false,
       nullptr,
       false,
       {box, outline, "DrawText '" + repeat(kBullet, 5) + "'" + text}},
      {"revealed",
       "secret",
       true,
       true,
       nullptr,
       false,
       {box, outline, "DrawText 'secret'" + text}},
      {"reveal on an unmasked field",
       "secret",
       false,
       true,
       nullptr,
       false,
       {box, outline, "DrawText 'secret'" + text}},
      {"empty", "", false, false, nullptr, false, {box, outline}},
      {"empty and masked", "", true, false, nullptr, false, {box, outline}},
      {"suffix",
       "200",
       false,
       false,
       "ms",
       false,
       {boxLatency, outlineLatency, ms,
        "DrawText '200' Roboto-Regular 12 (219,250,250,250) near [729,286,821,312]"}},
      {"suffix, empty", "", false, false, "ms", false, {boxLatency, outlineLatency, ms}},
  };
  for (const Case& c : cases)
  {
    value = c.value;
    reveal = c.reveal;
    TextFieldControl* f = field(c.suffix ? kLatencyRect : kHostRect, 255, c.masked, c.suffix);
    if (c.hovered)
      g.OnMouseOver(f->GetRECT().MW(), f->GetRECT().MH(), IMouseMod());
    EXPECT_EQ(g.record([&] { f->Draw(g); }), c.calls) << c.name;
    g.OnMouseOut();
    g.RemoveAllControls();
  }
}

// A text wider than the field is cut at a character and ends in an ellipsis inside the box.
TEST_F(Fields, LongTextsStayInsideTheBox)
{
  for (const std::string& v : {repeat("receiver-", 40), repeat("\xC3\xA9", 200)})
  {
    value = v;
    TextFieldControl* f = field(kHostRect, 255, false, nullptr);
    const std::vector<std::string> calls = g.record([&] { f->Draw(g); });
    ASSERT_EQ(calls.size(), 3u);
    const std::string& line = calls[2];
    const size_t open = line.find('\'');
    const std::string drawn = line.substr(open + 1, line.find('\'', open + 1) - open - 1);
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn.substr(drawn.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(v.compare(0, drawn.size() - 3, drawn, 0, drawn.size() - 3), 0);
    IRECT box;
    EXPECT_LE(g.MeasureText(kValue, drawn.c_str(), box), kHostRect.W() - 18.f);
    EXPECT_GT(g.MeasureText(kValue, (drawn + "x").c_str(), box), kHostRect.W() - 18.f - 12.f);
    g.RemoveAllControls();
  }
}

// The field polls its getters on every frame; its picture changes only with what it shows.
// Getters that are empty or that fail never throw out of the poll or the drawing.
TEST_F(Fields, PollsGettersAndSurvivesBadOnes)
{
  value = "a";
  TextFieldControl* f = field(kHostRect, 79, true, nullptr);
  EXPECT_FALSE(g.OnFrame());
  reveal = true;
  EXPECT_TRUE(g.OnFrame());
  EXPECT_EQ(f->displayText(), "a");
  EXPECT_FALSE(g.OnFrame());
  reveal = false;
  EXPECT_TRUE(g.OnFrame());
  // Masked, a new value of the same length is polled but shows the same bullet: the picture
  // stays as it was; one more byte is one more bullet.
  value = "b";
  EXPECT_FALSE(g.OnFrame());
  EXPECT_EQ(f->displayText(), kBullet);
  value = "bc";
  EXPECT_TRUE(g.OnFrame());
  EXPECT_EQ(f->displayText(), kBullet + kBullet);

  bool fail = false;
  auto* odd = new TextFieldControl(
      kLatencyRect, kValue, kEntry,
      [&]() -> std::string
      {
        if (fail)
          throw std::runtime_error("getter");
        return "kept";
      },
      [](const std::string&) { throw std::runtime_error("setter"); }, 79, true,
      [&]() -> bool
      {
        if (fail)
          throw std::runtime_error("reveal");
        return true;
      },
      nullptr);
  g.AttachControl(odd);
  auto* empty = new TextFieldControl(IRECT(0, 0, 100, 20), kValue, kEntry, nullptr, nullptr, 8,
                                     false, nullptr, nullptr);
  g.AttachControl(empty);
  g.OnFrame();
  EXPECT_EQ(odd->displayText(), "kept");
  fail = true;
  EXPECT_NO_THROW(g.OnFrame());
  EXPECT_EQ(odd->displayText(), repeat(kBullet, 4)); // a failing reveal masks
  EXPECT_EQ(empty->displayText(), "");
  responder.typeText("x");
  click(kLatencyRect);
  EXPECT_NO_THROW(g.OnFrame());
  responder.typeText("y");
  click(IRECT(0, 0, 100, 20));
  EXPECT_NO_THROW(g.OnFrame());
  EXPECT_FALSE(g.IsTextEntryOpen());
}

// A left click opens one entry over the box with the shown value; the setter gets what was
// entered, nothing on Escape nor for the shown text committed unchanged, and the field shows what
// the getter returns afterwards.
TEST_F(Fields, ClickOpensTheEntryAndCompletionCallsTheSetter)
{
  value = "9000";
  field(kHostRect, 8, false, nullptr);
  click(kHostRect, false);
  EXPECT_FALSE(g.IsTextEntryOpen());

  responder.typeText("123456789");
  click(kHostRect);
  ASSERT_TRUE(g.IsTextEntryOpen());
  EXPECT_EQ(g.GetOpenTextEntry()->bounds, kHostRect);
  EXPECT_EQ(g.GetOpenTextEntry()->style.mTextEntryBGColor, IColor(255, 30, 30, 30));
  g.OnFrame();
  const auto& seen = responder.entries().back();
  EXPECT_EQ(seen.initial, "9000");
  EXPECT_FALSE(seen.secure);
  EXPECT_EQ(seen.maxLength, 8);
  EXPECT_EQ(seen.maxBytes, 0);
  responder.typeText("9000", ScriptedResponder::Finish::Enter, true);
  click(kHostRect);
  g.OnFrame();
  responder.typeText("gone", ScriptedResponder::Finish::Escape);
  click(kHostRect);
  g.OnFrame();
  responder.typeText("", ScriptedResponder::Finish::Enter, true);
  click(kHostRect);
  g.OnFrame();
  EXPECT_EQ(stored, (std::vector<std::string>{"12345678", "90009000"}));
}

// The masked field edits in a secure entry: bullets while typing, nothing to copy, and a limit
// of 79 bytes that never splits a character.
TEST_F(Fields, MaskedFieldEditsSecurely)
{
  value = "old-passphrase";
  field(kHostRect, 79, true, nullptr);
  responder.typeText(repeat("\xE2\x82\xAC", 30)); // 90 bytes of euro signs
  click(kHostRect);
  g.OnFrame();
  const auto& seen = responder.entries().back();
  EXPECT_TRUE(seen.secure);
  EXPECT_EQ(seen.initial, "old-passphrase");
  EXPECT_EQ(seen.shown, repeat(kBullet, 26));
  EXPECT_FALSE(seen.copied);
  EXPECT_EQ(seen.maxBytes, 79);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], repeat("\xE2\x82\xAC", 26)); // 78 bytes
}

// A second click while an entry is open never opens a second one: inside the open entry it
// keeps editing, on another field it only commits the open one (the next click opens that
// field's entry), and a field asked directly while any entry is open does nothing.
TEST_F(Fields, ASecondClickNeverOpensASecondEntry)
{
  value = "first";
  TextFieldControl* a = field(kHostRect, 255, false, nullptr);
  TextFieldControl* b = field(kLatencyRect, 8, false, "ms");
  click(kHostRect);
  g.GetTextEntryEditor()->moveEnd(false);
  g.GetTextEntryEditor()->type("+");
  click(kHostRect);
  ASSERT_TRUE(g.IsTextEntryOpen());
  EXPECT_EQ(g.GetOpenTextEntry()->control, a);
  EXPECT_EQ(g.GetOpenTextEntry()->entry.text(), "first+");
  b->OnMouseDown(kLatencyRect.MW(), kLatencyRect.MH(), IMouseMod(true));
  EXPECT_EQ(g.GetOpenTextEntry()->control, a);
  click(kLatencyRect);
  EXPECT_EQ(stored, (std::vector<std::string>{"first+"}));
  EXPECT_FALSE(g.IsTextEntryOpen());
  click(kLatencyRect);
  ASSERT_TRUE(g.IsTextEntryOpen());
  EXPECT_EQ(g.GetOpenTextEntry()->control, b);
  EXPECT_EQ(g.GetOpenTextEntry()->entry.maxLength(), 8);
}

class Hold : public Fields
{
protected:
  HoldButtonControl* button()
  {
    auto* b = new HoldButtonControl(kShowRect, "Show", kShowStyle,
                                    [this](bool held) { holds.push_back(held); });
    g.AttachControl(b);
    return b;
  }
};

TEST_F(Hold, DrawsItsOutlineLabelAndPressedFill)
{
  HoldButtonControl* b = button();
  const std::string outline = "DrawRoundRect (56,250,250,250) [804,341,850,361] r5 th1";
  const std::string label =
      "DrawText 'Show' Roboto-Regular 10.5 (255,250,250,250) centre [804,341,850,361]";
  EXPECT_EQ(g.record([&] { b->Draw(g); }), (std::vector<std::string>{outline, label}));
  g.OnMouseDown(kShowRect.MW(), kShowRect.MH(), IMouseMod(true));
  EXPECT_EQ(g.record([&] { b->Draw(g); }),
            (std::vector<std::string>{"FillRoundRect (30,250,250,250) [804,341,850,361] r5",
                                      outline, label}));
}

// The hold begins with a left press only and ends exactly once, however the press ends: a
// release anywhere, a capture the window lost, the page's removal, the surface closing.
TEST_F(Hold, EveryEndOfAPressEndsTheHold)
{
  struct Case
  {
    const char* name;
    std::function<void(Recording&)> end;
  };
  const Case cases[] = {
      {"release inside",
       [](Recording& g)
       {
         g.OnMouseUp(kShowRect.MW(), kShowRect.MH(), IMouseMod(true));
       }},
      {"release outside",
       [](Recording& g)
       {
         g.OnMouseUp(5, 5, IMouseMod(true));
       }},
      {"release lost",
       [](Recording& g)
       {
         g.ReleaseMouseCapture();
       }},
      {"page rebuilt",
       [](Recording& g)
       {
         g.RemoveAllControls();
       }},
  };
  for (const Case& c : cases)
  {
    holds.clear();
    HoldButtonControl* b = button();
    g.OnMouseDown(kShowRect.MW(), kShowRect.MH(), IMouseMod(false, true));
    g.OnMouseUp(kShowRect.MW(), kShowRect.MH(), IMouseMod(false, true));
    EXPECT_EQ(holds, (std::vector<bool>{false})) << c.name; // a right press holds nothing
    holds.clear();
    g.OnMouseDown(kShowRect.MW(), kShowRect.MH(), IMouseMod(true));
    EXPECT_TRUE(b->isPressed()) << c.name;
    c.end(g);
    g.OnMouseUp(5, 5, IMouseMod(true));
    g.OnFrame(); // a removed button is destroyed here
    EXPECT_EQ(holds, (std::vector<bool>{true, false})) << c.name;
    g.RemoveAllControls();
    g.OnFrame();
  }

  holds.clear();
  {
    iplug::igraphics::IGraphics closing(delegate, 880, 562);
    closing.AttachControl(new HoldButtonControl(kShowRect, "Show", kShowStyle,
                                                [this](bool held) { holds.push_back(held); }));
    closing.OnMouseDown(kShowRect.MW(), kShowRect.MH(), IMouseMod(true));
  }
  EXPECT_EQ(holds, (std::vector<bool>{true, false}));

  auto* mute = new HoldButtonControl(kShowRect, "Show", kShowStyle, nullptr);
  g.AttachControl(mute);
  EXPECT_NO_THROW(g.OnMouseDown(kShowRect.MW(), kShowRect.MH(), IMouseMod(true)));
  EXPECT_TRUE(mute->isPressed());
}

} // namespace
} // namespace stream_panel
