/*
 * Maps a normalised list parameter to evenly spaced segment indices. Segments are laid out from
 * the left edge, each at its given width with a fixed gap between neighbours. A left click picks
 * the segment under the pointer, and only a change of segment writes the value.
 */
#include "orvane/panel/SegmentControl.h"

#include "orvane/panel/FittedText.h"
#include "platform/igraphics/IGraphics.h"

#include <algorithm>
#include <cmath>

namespace stream_panel
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace
{

constexpr float kSegmentGap = 6.f;
constexpr int kSelectedFillAlpha = 56;

} // namespace

SegmentControl::SegmentControl(const IRECT& bounds, int paramIdx, std::vector<std::string> labels,
                               std::vector<float> widths, const IText& text, const IColor& accent,
                               const IColor& outline, const IColor& dim)
    : IControl(bounds, paramIdx)
    , labels(std::move(labels))
    , widths(std::move(widths))
    , text(text)
    , accent(accent)
    , outline(outline)
    , dim(dim)
{
}

SegmentControl::~SegmentControl() = default;

int SegmentControl::segments() const
{
  // The shorter of the two lists sets the count, so a label with no width, or a width with no
  // label, is neither drawn nor hit.
  return static_cast<int>(std::min(labels.size(), widths.size()));
}

int SegmentControl::selected() const
{
  const int n = static_cast<int>(labels.size());
  if (n < 2)
    return 0;
  // The index is the value times the last index, rounded. With three labels, 0.5 gives 1 and 0.8
  // gives round(1.6) = 2. Note that the count used here is the number of labels, not segments().
  return static_cast<int>(std::lround(GetValue() * (n - 1)));
}

IRECT SegmentControl::segmentRect(int i) const
{
  float left = mRECT.L;
  // Each earlier segment adds its width plus the 6-point gap. With widths 40 and 60, segment 1
  // starts at L + 46. i must be below segments().
  for (int j = 0; j < i; ++j)
    left += widths[j] + kSegmentGap;
  return IRECT(left, mRECT.T, left + widths[i], mRECT.B);
}

void SegmentControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mod.L)
    return;
  const int n = static_cast<int>(labels.size());
  for (int i = 0; i < segments(); ++i)
  {
    if (!segmentRect(i).Contains(x, y))
      continue;
    if (i != selected())
    {
      // This is the inverse of selected(): segment i of n maps to i/(n-1), which reads back as i.
      SetValue(n < 2 ? 0.0 : double(i) / double(n - 1));
      SetDirty(true);
    }
    return;
  }
}

void SegmentControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  OnMouseDown(x, y, mod);
}

void SegmentControl::Draw(IGraphics& g)
{
  const float radius = mRECT.H() / 2;
  const int chosen = selected();
  for (int i = 0; i < segments(); ++i)
  {
    const IRECT r = segmentRect(i);
    if (i == chosen)
    {
      g.FillRoundRect(accent.WithAlpha(kSelectedFillAlpha), r, radius, &mBlend);
      g.DrawRoundRect(accent, r, radius, &mBlend, 1.f);
      drawFittedText(g, text, labels[i], r, &mBlend);
    }
    else
    {
      g.DrawRoundRect(outline, r, radius, &mBlend, 1.f);
      drawFittedText(g, text.WithFGColor(dim), labels[i], r, &mBlend);
    }
  }
}

} // namespace stream_panel
