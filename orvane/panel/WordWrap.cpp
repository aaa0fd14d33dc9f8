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

bool lineFits(const IText& style, float top, float lineHeight, float bottom)
{
  return top + 0.5f * (lineHeight + style.mSize) <= bottom + kFitTolerance;
}

} // namespace

std::vector<std::string> wrapWords(const IGraphics& g, const IText& style, const std::string& s,
                                   float width)
{
  std::vector<std::string> lines;
  std::string line;
  std::string word;
  const auto endWord = [&]
  {
    std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && textWidth(g, style, candidate) > width)
    {
      lines.push_back(std::move(line));
      line = word;
    }
    else
      line = std::move(candidate);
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
    lines.push_back(std::move(line));
  return lines;
}

float drawParagraph(IGraphics& g, const IText& style, const std::string& s, const IRECT& area,
                    float y, const IBlend* blend)
{
  const float lineHeight = style.mSize * kLineHeightFactor;
  const std::vector<std::string> lines = wrapWords(g, style, s, area.W());
  for (size_t i = 0; i < lines.size() && lineFits(style, y, lineHeight, area.B); ++i)
  {
    const bool cutShort =
        i + 1 < lines.size() && !lineFits(style, y + lineHeight, lineHeight, area.B);
    // A line cut short runs on into the next one, so that fitting ends it in "…".
    const std::string shown = cutShort ? lines[i] + " " + lines[i + 1] : lines[i];
    drawFittedText(g, style, shown, IRECT(area.L, y, area.R, y + lineHeight), blend);
    y += lineHeight;
  }
  return y;
}

} // namespace stream_panel
