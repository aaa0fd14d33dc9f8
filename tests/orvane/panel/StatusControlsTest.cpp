// The status line, the dropout counter and the feed-name panel: what each draws in its states,
// when it redraws, and the dropout counter's button under the pointer.
#include "orvane/panel/DropoutsControl.h"
#include "orvane/panel/FeedNameControl.h"
#include "orvane/panel/FittedText.h"
#include "orvane/panel/PanelColours.h"
#include "orvane/panel/RedactPassphrase.h"
#include "orvane/panel/StateLineControl.h"
#include "orvane/panel/WordWrap.h"
#include "platform/iplug/Utf8.h"
#include "tests/orvane/panel/PanelSurface.h"

#include <gtest/gtest.h>

namespace stream_panel::test
{
namespace
{

const IColor kAccent(255, 21, 232, 121);
const IColor kWhite(255, 250, 250, 250);
const IColor kDim(107, 250, 250, 250);
const std::string kMiddleDot = "\xC2\xB7 ";

class StatusLine : public PanelSurface
{
protected:
  StatusLine()
  {
    line = attach(new StateLineControl(
        kRect, style(12.5f, kWhite), style(12.5f, kDim), kAccent, [this] { return value; },
        time.clock()));
  }

  static constexpr IRECT kRect{28, 144, 366, 164};
  StateLine value;
  StateLineControl* line;
};

// The dot's colour by kind, the glow of a live line, the red text of an error and the detail
// behind its middle dot, which keeps the detail style's colour.
TEST_F(StatusLine, DrawsTheDotTextAndDetailOfEachKind)
{
  const struct
  {
    int kind;
    long long atMs;
    IColor dotColour;
    bool glow;
    IColor textColour;
  } cases[] = {
      {StateLine::kOff, 0, kPanelOffGrey, false, kWhite},
      {StateLine::kLive, 0, kAccent, true, kWhite},
      {StateLine::kWaiting, 0, kPanelAmber, false, kWhite},
      {StateLine::kWaiting, 499, kPanelAmber, false, kWhite},
      {StateLine::kWaiting, 500, kPanelOffGrey, false, kWhite},
      {StateLine::kWaiting, 1999, kPanelOffGrey, false, kWhite},
      {StateLine::kError, 0, kPanelRed, false, kPanelRed},
      {7, 0, kPanelOffGrey, false, kWhite},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.atMs << " ms");
    value = StateLine{c.kind, "Sending", "2 receivers"};
    time.setMs(c.atMs);
    line->IsDirty();
    const std::vector<std::string> d = drawn(*line);
    std::vector<std::string> dots{"FillEllipse " + colour(c.dotColour) + " [28,150,36,158]"};
    if (c.glow)
      dots.push_back("FillEllipse (63,21,232,121) [25,147,39,161]");
    EXPECT_EQ(shapes(d), dots);
    const std::vector<TextCall> t = texts(d);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "Sending");
    EXPECT_EQ(rect(t[0].rect), "[45,144,366,164]");
    EXPECT_EQ(t[0].colour, colour(c.textColour));
    EXPECT_EQ(t[1].text, kMiddleDot + "2 receivers");
    EXPECT_EQ(t[1].colour, colour(kDim));
    EXPECT_EQ(rect(t[1].rect), rect(IRECT(45 + width(t[0]) + 6, 144, 366, 164)));
  }
  value = StateLine{StateLine::kLive, "Sending", ""};
  line->IsDirty();
  EXPECT_EQ(texts(drawn(*line)).size(), 1u) << "no middle dot without a detail";
}

TEST_F(StatusLine, OnlyAWaitingLineRedrawsWhileUnchangedTwiceASecond)
{
  for (const int kind : {StateLine::kOff, StateLine::kLive, StateLine::kWaiting, StateLine::kError})
  {
    SCOPED_TRACE(kind);
    value = StateLine{kind, "Starting", ""};
    time.setMs(100);
    EXPECT_TRUE(frame()) << "a new value";
    int redraws = 0;
    for (int ms = 0; ms < 2000; ms += 10)
    {
      time.advanceMs(10);
      redraws += frame();
    }
    EXPECT_EQ(redraws, kind == StateLine::kWaiting ? 4 : 0);
  }
  // Any change of a field redraws.
  value.detail = "trying again";
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
}

// A restored host text may be a whole srt:// address with its passphrase: it never reaches the
// screen as it is, in the text or in the detail.
TEST_F(StatusLine, HidesPassphrases)
{
  value = StateLine{StateLine::kWaiting,
                    "Calling srt://studio.local?passphrase=hunter2hunter2:9000", "on port 9000"};
  frame();
  std::vector<TextCall> t = texts(calls);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].text, "Calling srt://studio.local?passphrase=" + std::string(kHiddenPassphrase));
  EXPECT_EQ(t[1].text, kMiddleDot + "on port 9000");

  value = StateLine{StateLine::kOff, "Off", "srt://b.local?passphrase=hunter2hunter2"};
  frame();
  t = texts(calls);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].text, kMiddleDot + "srt://b.local?passphrase=" + std::string(kHiddenPassphrase));
}

// How a drawn text stands to the one it shows: "whole", "cut" (a start of it that ends between
// two characters, then the ellipsis) or what is wrong with it.
std::string shownPart(const std::string& drawn, const std::string& whole)
{
  if (drawn == whole)
    return "whole";
  if (drawn.size() < kEllipsis.size() ||
      drawn.compare(drawn.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) != 0)
    return "not ending in the ellipsis: '" + drawn + "'";
  const size_t kept = drawn.size() - kEllipsis.size();
  if (whole.compare(0, kept, drawn, 0, kept) != 0)
    return "not a start of the text: '" + drawn + "'";
  if (kept < whole.size() && iplug::isUtf8Continuation(whole[kept]))
    return "cut inside a character at byte " + std::to_string(kept);
  return "cut";
}

// A line too long for the control: the main text gives way first and the detail is read whole;
// only a detail that does not fit beside the main text's ellipsis is cut too, the main text then
// keeping at most half of the line. Cuts fall between UTF-8 characters, and nothing is drawn
// past the control's right edge.
TEST_F(StatusLine, ALongLineCutsTheMainTextFirstAndKeepsTheDetailWhole)
{
  const std::string kListen = "Cannot listen on port 25201 (Connection setup failure: unable to "
                              "create/configure SRT socket)";
  const std::string kLongDetail =
      "trying again with a detail long enough to run past the right edge of the line";
  // Cyrillic letters are two bytes each, euro signs three.
  const std::string kCyrillic = "\xD0\x9D\xD0\xB5\xD1\x82 \xD1\x81\xD0\xB2\xD1\x8F"
                                "\xD0\xB7\xD0\xB8 \xD1\x81 \xD0\xBF\xD1\x80\xD0\xB8"
                                "\xD1\x91\xD0\xBC\xD0\xBD\xD0\xB8\xD0\xBA\xD0\xBE"
                                "\xD0\xBC \xD0\xB2 \xD1\x81\xD1\x82\xD1\x83\xD0\xB4"
                                "\xD0\xB8\xD0\xB8 \xD0\x91 \xD0\xBD\xD0\xB0 \xD0\xBF"
                                "\xD0\xBE\xD1\x80\xD1\x82\xD1\x83 25201";
  std::string euros;
  for (int i = 0; i < 60; ++i)
    euros += "\xE2\x82\xAC";
  const struct
  {
    const char* name;
    std::string text;
    std::string detail;
    const char* textPart;   // "whole" or "cut"
    const char* detailPart; // "whole", "cut" or "none"
  } cases[] = {
      {"both fit", "Waiting for a receiver", "on port 9000", "whole", "whole"},
      {"main cut, detail whole", kListen, "trying again", "cut", "whole"},
      {"main cut, listener detail whole",
       "Sending to [2001:db8:85a3:1234:5678:8a2e:370:7334]:50123", "it called in", "cut", "whole"},
      {"detail alone too long", kListen, kLongDetail, "cut", "cut"},
      {"short main, detail too long", "Cannot find studio.local.", kLongDetail, "whole", "cut"},
      {"UTF-8 main cut, detail whole", kCyrillic + " " + kCyrillic, "trying again", "cut", "whole"},
      {"UTF-8 at both cuts", kCyrillic + " " + kCyrillic, euros, "cut", "cut"},
      {"empty detail", kListen, "", "cut", "none"},
  };
  const float textLeft = kRect.L + 17;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    value = StateLine{StateLine::kError, c.text, c.detail};
    frame();
    const std::vector<TextCall> t = texts(calls);
    ASSERT_EQ(t.size(), std::string(c.detailPart) == "none" ? 1u : 2u);
    EXPECT_EQ(shownPart(t[0].text, c.text), c.textPart);
    EXPECT_EQ(t[0].rect.L, textLeft);
    const float textRight = textLeft + width(t[0]);
    EXPECT_LE(textRight, kRect.R);
    if (t.size() == 1)
    {
      EXPECT_GT(textRight, kRect.R - 12.5f) << "a line without a detail keeps the whole width";
      continue;
    }
    ASSERT_EQ(t[1].text.rfind(kMiddleDot, 0), 0u) << t[1].text;
    EXPECT_EQ(shownPart(t[1].text.substr(kMiddleDot.size()), c.detail), c.detailPart);
    EXPECT_NEAR(t[1].rect.L, textRight + 6, 0.01f) << "the detail follows the text as drawn";
    const float detailRight = t[1].rect.L + width(t[1]);
    EXPECT_LE(detailRight, kRect.R);
    if (std::string(c.textPart) == "cut" && std::string(c.detailPart) == "whole")
    {
      EXPECT_GT(detailRight, kRect.R - 12.5f) << "the main text is cut no shorter than it must";
    }
    if (std::string(c.textPart) == "cut" && std::string(c.detailPart) == "cut")
    {
      EXPECT_LE(textRight, textLeft + (kRect.R - textLeft) / 2);
    }
  }
}

class Dropouts : public PanelSurface
{
protected:
  Dropouts()
  {
    counter = attach(new DropoutsControl(
        kRect, style(10.5f, kDim), style(14, kWhite), style(10.5f, kWhite, EAlign::Center),
        [this] { return count; }, [this] { ++resets; }));
  }

  static constexpr IRECT kRect{396, 176, 852, 196};
  unsigned count = 0;
  int resets = 0;
  DropoutsControl* counter;
};

TEST_F(Dropouts, DrawsTheCountWhiteAtZeroAndAmberAbove)
{
  const struct
  {
    unsigned count;
    std::string text;
    IColor colour;
  } cases[] = {{0, "0", kWhite},
               {1, "1", kPanelAmber},
               {123456, "123456", kPanelAmber},
               {4294967295u, "4294967295", kPanelAmber}};
  for (const auto& c : cases)
  {
    count = c.count;
    frame();
    const std::vector<TextCall> t = texts(calls);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "DROPOUTS");
    EXPECT_EQ(rect(t[0].rect), "[396,176,466,196]");
    EXPECT_EQ(t[1].text, c.text);
    EXPECT_EQ(t[1].colour, colour(c.colour));
    EXPECT_EQ(rect(t[1].rect), "[472,176,520,196]");
    EXPECT_LE(width(t[1]), 48.f + 0.01f) << "a long count is drawn smaller, not over the button";
    EXPECT_EQ(t[2].text, "Reset");
    EXPECT_EQ(rect(t[2].rect), "[524,176,570,196]");
    EXPECT_EQ(shapes(calls), (std::vector<std::string>{
                                 "FillRoundRect (0,0,0,0) [524,176,570,196] r5",
                                 "DrawRoundRect (56,250,250,250) [524,176,570,196] r5 th1"}));
  }
  EXPECT_FALSE(frame()) << "an unchanged count does not redraw";
}

// The button is [524, 176, 570, 196]: left and top edges inside, right and bottom outside.
TEST_F(Dropouts, OnlyALeftClickOnTheButtonResets)
{
  const struct
  {
    float x, y;
    IMouseMod mod;
    int resets;
  } cases[] = {
      {524, 176, IMouseMod(true), 1},        {569.9f, 195.9f, IMouseMod(true), 1},
      {570, 186, IMouseMod(true), 0},        {540, 196, IMouseMod(true), 0},
      {523.9f, 186, IMouseMod(true), 0},     {420, 186, IMouseMod(true), 0}, // the label
      {490, 186, IMouseMod(true), 0},                                        // the count
      {540, 186, IMouseMod(false, true), 0},
  };
  for (const auto& c : cases)
  {
    resets = 0;
    click(c.x, c.y, c.mod);
    EXPECT_EQ(resets, c.resets) << c.x << "," << c.y;
  }
  // After a reset the counter shows 0 once the getter says so.
  count = 5;
  frame();
  click(530, 180);
  count = 0;
  EXPECT_TRUE(frame());
  EXPECT_EQ(texts(calls)[1].text, "0");
}

TEST_F(Dropouts, TheButtonLightsOnlyUnderThePointer)
{
  const auto buttonFill = [&]
  {
    frame();
    return shapes(calls).at(0);
  };
  const std::string unlit = "FillRoundRect (0,0,0,0) [524,176,570,196] r5";
  const std::string lit = "FillRoundRect (20,250,250,250) [524,176,570,196] r5";
  EXPECT_EQ(buttonFill(), unlit);
  g.OnMouseOver(450, 186, IMouseMod()); // over the control, not the button
  EXPECT_EQ(buttonFill(), unlit);
  g.OnMouseOver(530, 186, IMouseMod());
  EXPECT_EQ(buttonFill(), lit);
  g.OnMouseOver(100, 100, IMouseMod()); // left the control
  EXPECT_EQ(buttonFill(), unlit);
}

class FeedNamePanel : public PanelSurface
{
protected:
  FeedNamePanel()
  {
    panel =
        attach(new FeedNameControl(kRect, style(10.5f, kDim), style(12, IColor(219, 250, 250, 250)),
                                   note, [this] { return value; }));
  }

  static constexpr IRECT kRect{28, 214, 366, 376}; // the page's
  const IText note = style(11, kDim);
  FeedName value{"Orvane", "Follows the track name. Renaming the track renames the feed.", "",
                 false};
  FeedNameControl* panel;
};

TEST_F(FeedNamePanel, DrawsTheNameBoxTheNoteAndTheWarningBelowIt)
{
  const float lineHeight = 11.f * kLineHeightFactor;
  value.warning = "Another Orvane here also sends \"Orvane\". This one is \"Orvane 2\". After a "
                  "reopen the two can swap: give the tracks unique names.";
  frame();
  EXPECT_EQ(shapes(calls),
            (std::vector<std::string>{"FillRoundRect (255,14,14,14) [28,230,366,256] r5",
                                      "DrawRoundRect (18,250,250,250) [28,230,366,256] r5 th1"}));
  const std::vector<TextCall> t = texts(calls);
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[0].text, "FEED NAME");
  EXPECT_EQ(rect(t[0].rect), "[28,214,366,228]");
  EXPECT_EQ(t[1].text, "Orvane");
  EXPECT_EQ(rect(t[1].rect), "[37,230,357,256]");
  // The note wraps at the panel's 338 points; the warning starts 4 points below its last line.
  const std::vector<TextCall> lines(t.begin() + 2, t.end());
  const size_t noteLines = wrapWords(g, note, value.note, kRect.W()).size();
  ASSERT_GT(lines.size(), noteLines);
  for (size_t i = 0; i < lines.size(); ++i)
  {
    const float top = 262 + i * lineHeight + (i < noteLines ? 0 : 4);
    EXPECT_EQ(rect(lines[i].rect), rect(IRECT(28, top, 366, top + lineHeight))) << i;
    EXPECT_EQ(lines[i].colour, colour(i < noteLines ? kDim : kPanelAmber)) << i;
  }

  // With only a warning, it starts at the box's bottom + 10.
  value.note.clear();
  frame();
  EXPECT_EQ(texts(calls)[2].rect.T, 266.f);
  EXPECT_EQ(texts(calls)[2].colour, colour(kPanelAmber));
}

TEST_F(FeedNamePanel, AProblemTurnsTheNoteRedAndLongTextsStayInside)
{
  frame();
  EXPECT_FALSE(frame());
  value.problem = true;
  ASSERT_TRUE(frame()) << "a change of the problem flag alone redraws";
  EXPECT_EQ(texts(calls)[2].colour, colour(kPanelRed));
  value.problem = false;
  ASSERT_TRUE(frame());
  EXPECT_EQ(texts(calls)[2].colour, colour(kDim));

  value.name = "A track name far too long to fit inside the feed name box of this panel (2)";
  value.problem = true;
  value.note.clear();
  for (int i = 0; i < 30; ++i)
    value.note += "The NDI runtime could not be loaded from its folder. ";
  frame();
  const std::vector<TextCall> t = texts(calls);
  EXPECT_LE(t[1].rect.L + width(t[1]), 357.f);
  for (size_t i = 2; i < t.size(); ++i)
  {
    EXPECT_LE(t[i].rect.L + width(t[i]), kRect.R);
    EXPECT_LE(t[i].rect.MH() + 5.5f, kRect.B) << "line " << i;
  }
  EXPECT_EQ(t.back().text.substr(t.back().text.size() - kEllipsis.size()), kEllipsis);
}

// The missing runtime's text, path and all, is drawn whole in the panel's room: every line
// fits the panel's width and ends above its bottom, none is cut, and nothing of the text is lost.
TEST_F(FeedNamePanel, TheWholeMissingRuntimeTextIsShown)
{
  value = {"Orvane", kMissingRuntimeText, "", true};
  frame();
  const std::vector<TextCall> t = texts(calls);
  ASSERT_GT(t.size(), 3u);
  std::vector<std::string> lines;
  for (size_t i = 2; i < t.size(); ++i)
  {
    SCOPED_TRACE(t[i].text);
    EXPECT_EQ(t[i].text.find(kEllipsis), std::string::npos);
    EXPECT_LE(t[i].rect.L + width(t[i]), kRect.R);
    EXPECT_LE(t[i].rect.MH() + 5.5f, kRect.B);
    EXPECT_EQ(t[i].colour, colour(kPanelRed));
    lines.push_back(t[i].text);
  }
  EXPECT_EQ(lostFrom(lines, kMissingRuntimeText), "");
}

} // namespace
} // namespace stream_panel::test
