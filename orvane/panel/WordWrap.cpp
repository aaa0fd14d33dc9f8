#include "orvane/panel/WordWrap.h"

#include "orvane/panel/FittedText.h"

namespace stream_panel
{

using iplug::igraphics::IBlend;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr float kFitTolerance = 1e-3f;
constexpr char kPathSeparator = '/';
// A word broken at a path separator keeps at least this part of the line's width; else it is
// broken at the last character that fits.
constexpr float kSeparatorBreakShare = 0.5f;

bool lineFits(const IText& style, float top, float lineHeight, float bottom)
{
  return top + 0.5f * (lineHeight + style.mSize) <= bottom + kFitTolerance;
}

// One wrapped line; `brokenWord` when it ends inside a word that the next line goes on with.
struct WrappedLine
{
  std::string text;
  bool brokenWord = false;
};

// How many bytes of `word` (wider than `width`) go on one line: the most whole characters that
// fit, at least one, ending after a path separator when one leaves the line at least half full.
size_t wordBreak(const IGraphics& g, const IText& style, const std::string& word, float width)
{
  std::vector<size_t> cuts = characterCuts(word);
  cuts.erase(cuts.begin()); // a line holds at least one character
  const size_t head = longestFitting(cuts, [&](size_t n)
                                     { return textWidth(g, style, word.substr(0, n)) <= width; })
                          .value_or(cuts.front());
  const size_t separator = word.rfind(kPathSeparator, head - 1);
  if (separator != std::string::npos && separator + 1 < head &&
      textWidth(g, style, word.substr(0, separator + 1)) >= kSeparatorBreakShare * width)
    return separator + 1;
  return head;
}

std::vector<WrappedLine> wrapLines(const IGraphics& g, const IText& style, const std::string& s,
                                   float width)
{
  std::vector<WrappedLine> lines;
  std::string line;
  std::string word;
  const auto fits = [&](const std::string& t)
  {
    return textWidth(g, style, t) <= width;
  };
  const auto endWord = [&]
  {
    std::string candidate = line.empty() ? word : line + " " + word;
    if (fits(candidate))
      line = std::move(candidate);
    else
    {
      if (!line.empty())
        lines.push_back({std::move(line), false});
      // A word wider than the whole line (a path) goes on over as many lines as it needs.
      while (!word.empty() && !fits(word))
      {
        const size_t n = wordBreak(g, style, word, width);
        lines.push_back({word.substr(0, n), true});
        word.erase(0, n);
      }
      line = std::move(word);
    }
    word.clear();
  };
  for (const char c : s)
  {
    if (c == ' ')
      endWord();
    else
      word.push_back(c);
  }
  endWord();
  if (!line.empty())
    lines.push_back({std::move(line), false});
  return lines;
}

} // namespace

std::vector<std::string> wrapWords(const IGraphics& g, const IText& style, const std::string& s,
                                   float width)
{
  std::vector<std::string> out;
  for (WrappedLine& line : wrapLines(g, style, s, width))
    out.push_back(std::move(line.text));
  return out;
}

float drawParagraph(IGraphics& g, const IText& style, const std::string& s, const IRECT& area,
                    float y, const IBlend* blend)
{
  const float lineHeight = style.mSize * kLineHeightFactor;
  const std::vector<WrappedLine> lines = wrapLines(g, style, s, area.W());
  for (size_t i = 0; i < lines.size() && lineFits(style, y, lineHeight, area.B); ++i)
  {
    const bool cutShort =
        i + 1 < lines.size() && !lineFits(style, y + lineHeight, lineHeight, area.B);
    // A line cut short runs on into the next one, so that fitting ends it in "…".
    const std::string shown =
        cutShort ? lines[i].text + (lines[i].brokenWord ? "" : " ") + lines[i + 1].text
                 : lines[i].text;
    drawFittedText(g, style, shown, IRECT(area.L, y, area.R, y + lineHeight), blend);
    y += lineHeight;
  }
  return y;
}

} // namespace stream_panel
