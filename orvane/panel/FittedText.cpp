/*
 * Text-fitting helpers for the panel controls: measuring a string, cutting it at UTF-8 character
 * starts with an ellipsis appended, and shrinking a font until a string fits. fittedText finds its
 * cut with longestFitting, a binary search over character starts that relies on widths growing
 * with the character count.
 */
#include "orvane/panel/FittedText.h"

#include "platform/iplug/Utf8.h"

#include <algorithm>

namespace stream_panel
{

using iplug::igraphics::IBlend;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr int kShrinkSteps = 8;
constexpr float kShrinkFactor = 0.95f;

std::string cutWithEllipsis(const std::string& s, size_t end)
{
  // Trailing spaces before the cut are dropped so the ellipsis follows a visible character.
  // Example: "Main mix" cut at 5 becomes "Main" plus the ellipsis.
  while (end > 0 && s[end - 1] == ' ')
    --end;
  return s.substr(0, end) + std::string(kEllipsis);
}

} // namespace

float textWidth(const IGraphics& g, const IText& style, const std::string& s)
{
  IRECT bounds;
  return g.MeasureText(style, s.c_str(), bounds);
}

std::vector<size_t> characterCuts(const std::string& s)
{
  std::vector<size_t> cuts;
  for (size_t i = 0; i < s.size(); ++i)
  {
    // Continuation bytes are skipped, so a multi-byte character is never split; the string's end
    // is the last cut, so an empty string yields only 0.
    if (!iplug::isUtf8Continuation(s[i]))
      cuts.push_back(i);
  }
  cuts.push_back(s.size());
  return cuts;
}

std::optional<size_t> longestFitting(const std::vector<size_t>& cuts,
                                     const std::function<bool(size_t)>& fits)
{
  if (cuts.empty())
    return std::nullopt;
  size_t lo = 0;
  size_t hi = cuts.size() - 1;
  while (lo < hi)
  {
    // Rounding up makes lo advance and ends the loop; the search finds the last fitting cut,
    // assuming every cut after a failing one fails too.
    const size_t mid = (lo + hi + 1) / 2;
    if (fits(cuts[mid]))
      lo = mid;
    else
      hi = mid - 1;
  }
  // The loop never tests its final lo when that is the first cut, so it is checked here; if it
  // fails there is no fit.
  return fits(cuts[lo]) ? std::optional<size_t>(cuts[lo]) : std::nullopt;
}

std::string fittedText(const IGraphics& g, const IText& style, const std::string& s, float width)
{
  if (textWidth(g, style, s) <= width)
    return s;
  std::vector<size_t> cuts = characterCuts(s);
  // Cut 0 remains, so the ellipsis alone is the last resort.
  cuts.pop_back(); // the whole text does not fit
  // The most characters that still fit before the ellipsis; widths grow with the count.
  const std::optional<size_t> cut = longestFitting(
      cuts, [&](size_t n) { return textWidth(g, style, cutWithEllipsis(s, n)) <= width; });
  // Empty when not even the ellipsis fits; drawFittedText then draws nothing.
  return cut ? cutWithEllipsis(s, *cut) : std::string();
}

IText shrunkToFit(const IGraphics& g, const IText& style, const std::string& s, float width)
{
  // Measured widths come in whole points, so one proportional step may not be enough.
  IText shrunk = style;
  for (int step = 0; step < kShrinkSteps; ++step)
  {
    const float w = textWidth(g, shrunk, s);
    if (w <= width || w <= 0.f)
      break;
    // Scales by the overshoot ratio, but by at least 5% per step, for at most 8 steps. Example:
    // width 40 measured at 50 gives a factor of 0.8.
    shrunk.mSize *= std::min(width / w, kShrinkFactor);
  }
  return shrunk;
}

void drawFittedText(IGraphics& g, const IText& style, const std::string& s, const IRECT& r,
                    const IBlend* blend)
{
  const std::string shown = fittedText(g, style, s, r.W());
  if (!shown.empty())
    g.DrawText(style, shown.c_str(), r, blend);
}

} // namespace stream_panel
