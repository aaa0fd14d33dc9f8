// The text helpers behind every panel control: hiding passphrases, cutting texts to a width and
// the greedy word wrap with its bottom edge.
#include "orvane/panel/FittedText.h"
#include "orvane/panel/RedactPassphrase.h"
#include "orvane/panel/WordWrap.h"
#include "orvane/stream/SrtAddress.h"
#include "tests/orvane/panel/PanelSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace stream_panel::test
{
namespace
{

const std::string kHidden(kHiddenPassphrase);

// Every query item whose key reads "passphrase" loses its value, however the key is written;
// everything else, other items included, stays as it was.
TEST(RedactPassphrase, HidesEveryPassphraseValueAndNothingElse)
{
  const struct
  {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"studio.local", "studio.local"},
      {"[::1]:9000", "[::1]:9000"},
      {"srt://h:9000?passphrase=secret123", "srt://h:9000?passphrase=" + kHidden},
      {"srt://h?streamid=a&passphrase=secret123&latency=120",
       "srt://h?streamid=a&passphrase=" + kHidden + "&latency=120"},
      {"SRT://h?PassPhrase=secret123", "SRT://h?PassPhrase=" + kHidden},
      {"srt://h?%70ass%50hrase=secret123", "srt://h?%70ass%50hrase=" + kHidden},
      {"srt://h?passphrase=a&passphrase=b",
       "srt://h?passphrase=" + kHidden + "&passphrase=" + kHidden},
      // The value runs to the next "&" or the end, so text appended after the address goes too.
      {"Calling srt://h?passphrase=secret123:9000", "Calling srt://h?passphrase=" + kHidden},
      {"srt://h?passphrase=x=y?z", "srt://h?passphrase=" + kHidden},
      {"srt://h?passphrase=", "srt://h?passphrase="},
      {"srt://h?passphrase", "srt://h?passphrase"},
      // A "?" inside the query belongs to its item, as the parser reads it: no passphrase here.
      {"srt://h?x?passphrase=s", "srt://h?x?passphrase=s"},
      {"srt://127.0.0.1:21011?streamid=cam1?passphrase=abc",
       "srt://127.0.0.1:21011?streamid=cam1?passphrase=abc"},
      {"Calling srt://h?streamid=a?passphrase=b&passphrase=c:9000",
       "Calling srt://h?streamid=a?passphrase=b&passphrase=" + kHidden},
      {"h:9000 srt://h?passphrase=s", "h:9000 srt://h?passphrase=" + kHidden},
      {"srt://h?passphrases=s&mypassphrase=t", "srt://h?passphrases=s&mypassphrase=t"},
      {"passphrase=not-a-query-item", "passphrase=not-a-query-item"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redactPassphrase(c.text), c.shown) << c.text;
}

// A host text as its field shows it, and as a preset keeps it, reads back through the address
// parser as the stored text does: only the passphrase differs, hidden or gone.
TEST(RedactPassphrase, HostTextsKeepEverythingButThePassphrase)
{
  const std::string secret = "s3cr3t";
  const std::string texts[] = {
      "srt://h:9000?passphrase=s3cr3t",
      "srt://h?streamid=a&passphrase=s3cr3t&latency=120",
      "srt://127.0.0.1:21011?streamid=cam1?passphrase=s3cr3t",
      "srt://h?streamid=srt://k?passphrase=s3cr3t",
      "SRT://h?PassPhrase=s3cr3t",
      "srt://h?pass%70hrase=s3%63r3t",
      "srt://h?passphrase=one&passphrase=s3cr3t",
      "srt://h?passphrase=s3cr3t&passphrase=",
      "srt://h?passphrase=x=s3cr3t?z",
      " \tsrt://[::1]:9000/path?passphrase=s3cr3t&streamid=x \n",
      "srt://h?&&passphrase=s3cr3t&&",
      "srt://h?passphrase=",
      "srt://h?passphrase",
      "srt://h?",
      "h?passphrase=s3cr3t",
      "h:9000",
      "",
  };
  for (const std::string& text : texts)
  {
    const orvane::stream::SrtAddress stored = orvane::stream::splitSrtAddress(text);
    orvane::stream::SrtAddress shown = stored;
    if (shown.passphrase && !shown.passphrase->empty())
      shown.passphrase = kHidden;
    orvane::stream::SrtAddress kept = stored;
    kept.passphrase.reset();
    const std::string redacted = redactHostText(text);
    const std::string without = withoutPassphrase(text);
    EXPECT_EQ(orvane::stream::splitSrtAddress(redacted), shown) << text;
    EXPECT_EQ(orvane::stream::splitSrtAddress(without), kept) << text;
    if (stored.passphrase && stored.passphrase->find(secret) != std::string::npos)
    {
      EXPECT_EQ(redacted.find(secret), std::string::npos) << text;
      EXPECT_EQ(without.find(secret), std::string::npos) << text;
    }
    // A text the parser reads no passphrase from is left as it stands.
    if (!stored.passphrase)
    {
      EXPECT_EQ(redacted, text);
      EXPECT_EQ(without, text);
    }
  }
  // What is left of the address around a passphrase taken out.
  const struct
  {
    std::string text;
    std::string kept;
  } removed[] = {
      {"srt://h:9000?passphrase=s", "srt://h:9000"},
      {"srt://h?passphrase=s&streamid=a", "srt://h?streamid=a"},
      {"srt://h?streamid=a&passphrase=s&latency=120", "srt://h?streamid=a&latency=120"},
      {"srt://h?passphrase=a&Passphrase=b&&x", "srt://h?&x"},
      {" srt://h?passphrase=s ", " srt://h "},
  };
  for (const auto& c : removed)
    EXPECT_EQ(withoutPassphrase(c.text), c.kept) << c.text;
}

class PanelText : public PanelSurface
{
protected:
  const IText note = style(11, IColor(107, 250, 250, 250));
};

TEST_F(PanelText, TextsAreCutAtWholeCharactersToFitTheirWidth)
{
  const std::string fits = "Sending";
  EXPECT_EQ(fittedText(g, note, fits, textWidth(g, note, fits)), fits);
  const std::string longText =
      "Cannot reach the receiver at a very long host name \xC3\xA9\xC3\xA9";
  for (const float w : {40.f, 80.f, 120.f, 150.f})
  {
    const std::string cut = fittedText(g, note, longText, w);
    ASSERT_FALSE(cut.empty()) << w;
    EXPECT_LE(textWidth(g, note, cut), w);
    EXPECT_EQ(cut.substr(cut.size() - kEllipsis.size()), kEllipsis);
    const std::string kept = cut.substr(0, cut.size() - kEllipsis.size());
    EXPECT_EQ(longText.compare(0, kept.size(), kept), 0) << cut;
    EXPECT_NE(kept.back(), ' ');
  }
  // Never half a character: the cut inside "éé" keeps whole two-byte sequences.
  for (float w = 150.f; w < textWidth(g, note, longText); w += 0.5f)
  {
    const std::string cut = fittedText(g, note, longText, w);
    const std::string kept = cut.substr(0, cut.size() - kEllipsis.size());
    EXPECT_NE(static_cast<unsigned char>(kept.back()), 0xC3) << w;
  }
  EXPECT_EQ(fittedText(g, note, longText, 2.f), "");
  // A number is drawn smaller instead.
  const IText shrunk = shrunkToFit(g, note, "4294967295", 30.f);
  EXPECT_LT(shrunk.mSize, note.mSize);
  EXPECT_LE(textWidth(g, shrunk, "4294967295"), 30.f + 0.01f);
  EXPECT_EQ(shrunkToFit(g, note, "7", 30.f).mSize, note.mSize);
}

TEST_F(PanelText, WordsWrapGreedilyAtSpacesOnly)
{
  const std::string text = "Follows the track name. Renaming the track renames the feed.";
  const float width = 338.f;
  const std::vector<std::string> lines = wrapWords(g, note, text, width);
  ASSERT_GE(lines.size(), 1u);
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i)
  {
    EXPECT_LE(textWidth(g, note, lines[i]), width);
    // Greedy: the next line's first word would not have fitted.
    if (i + 1 < lines.size())
    {
      const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
      EXPECT_GT(textWidth(g, note, lines[i] + " " + next), width);
    }
    joined += (i ? " " : "") + lines[i];
  }
  EXPECT_EQ(joined, text);

  // At a narrow width: two spaces keep one inside the line, a line feed is an ordinary byte,
  // and a word wider than the width starts a line and is broken across lines.
  const std::vector<std::string> narrow =
      wrapWords(g, note, "a  b\nc Antidisestablishmentarianism d", 60.f);
  EXPECT_EQ(narrow,
            (std::vector<std::string>{"a  b\nc", "Antidisesta", "blishmentar", "ianism d"}));
  EXPECT_TRUE(wrapWords(g, note, "", 60.f).empty());
}

// A word wider than the line goes on over the next lines: every line fits, nothing is lost or
// repeated, and a path breaks after a "/" where one leaves the line at least half full.
TEST_F(PanelText, AWordWiderThanTheLineIsBrokenAcrossLines)
{
  for (const float width : {60.f, 120.f, 216.f, 338.f})
  {
    SCOPED_TRACE(width);
    const std::vector<std::string> lines = wrapWords(g, note, kMissingRuntimeText, width);
    for (const std::string& line : lines)
      EXPECT_LE(textWidth(g, note, line), width) << line;
    EXPECT_EQ(lostFrom(lines, kMissingRuntimeText), "");
    const auto path = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.starts_with("(/Users"); });
    ASSERT_NE(path, lines.end()) << "the path starts a line";
    EXPECT_EQ(path->back(), '/') << *path;
    EXPECT_GE(textWidth(g, note, *path), width / 2) << *path;
  }
  // A word with no "/" in the line's second half breaks after the last character that fits.
  const std::string word = std::string(40, 'x') + "/" + std::string(40, 'y');
  const std::vector<std::string> lines = wrapWords(g, note, word, 80.f);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lostFrom(lines, word), "");
  EXPECT_EQ(lines[0].find('/'), std::string::npos);
  EXPECT_GT(textWidth(g, note, lines[0] + "x"), 80.f);
  // Never inside a UTF-8 character: every line of "ééé…" holds whole two-byte sequences.
  std::string accents;
  for (int i = 0; i < 60; ++i)
    accents += "\xC3\xA9";
  const std::vector<std::string> accentLines = wrapWords(g, note, accents, 80.f);
  ASSERT_GT(accentLines.size(), 1u);
  for (const std::string& line : accentLines)
  {
    EXPECT_EQ(line.size() % 2, 0u) << line;
    EXPECT_EQ(static_cast<unsigned char>(line[0]), 0xC3) << line;
  }
  EXPECT_EQ(lostFrom(accentLines, accents), "");
  // No width at all: a character a line, so the wrap ends.
  EXPECT_EQ(wrapWords(g, note, "ab c", 0.f), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(PanelText, ParagraphsStopAtTheBottomAndEndInAnEllipsis)
{
  const float lineHeight = 11.f * kLineHeightFactor;
  EXPECT_FLOAT_EQ(lineHeight, 15.95f);
  const std::string text = "One two three four five six seven eight nine ten eleven twelve "
                           "thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty";
  const IRECT area(100, 200, 200, 250); // room for three lines of 15.95 points
  std::vector<TextCall> lines;
  float y = 0.f;
  const auto draw = [&](const std::string& text, float top)
  {
    lines = texts(g.record([&] { y = drawParagraph(g, note, text, area, top, nullptr); }));
  };
  draw(text, area.T);
  EXPECT_FLOAT_EQ(y, area.T + 3 * lineHeight);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < lines.size(); ++i)
  {
    EXPECT_EQ(rect(lines[i].rect),
              rect(IRECT(area.L, area.T + i * lineHeight, area.R, area.T + (i + 1) * lineHeight)));
    EXPECT_LE(width(lines[i]), area.W());
  }
  EXPECT_EQ(lines[2].text.substr(lines[2].text.size() - kEllipsis.size()), kEllipsis);
  EXPECT_EQ(lines[0].text.find(kEllipsis), std::string::npos);

  // A text that fits draws every line and no ellipsis.
  draw("One two", area.T);
  EXPECT_FLOAT_EQ(y, area.T + lineHeight);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "One two");
  // A path cut short at the bottom runs on into its next part with no space put between: in two
  // lines' room, "Library/Audio/" (broken after a "/") goes on with "Plug-Ins".
  const std::string path = kMissingRuntimeText.substr(kMissingRuntimeText.find('('));
  const std::vector<std::string> all = wrapWords(g, note, path, area.W());
  ASSERT_GT(all.size(), 2u);
  ASSERT_EQ(all[1], "Library/Audio/");
  lines = texts(
      g.record([&] { drawParagraph(g, note, path, IRECT(100, 200, 200, 230), 200, nullptr); }));
  ASSERT_EQ(lines.size(), 2u);
  const std::string& last = lines[1].text;
  ASSERT_EQ(last.substr(last.size() - kEllipsis.size()), kEllipsis);
  const std::string kept = last.substr(0, last.size() - kEllipsis.size());
  EXPECT_TRUE(kept.starts_with("Library/Audio/P")) << kept;
  EXPECT_NE(path.find(kept), std::string::npos) << kept;
  // No room at all: nothing is drawn and y stays.
  draw(text, area.B - 4.f);
  EXPECT_EQ(y, area.B - 4.f);
  EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace stream_panel::test
