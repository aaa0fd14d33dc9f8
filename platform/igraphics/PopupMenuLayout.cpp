#include "platform/igraphics/PopupMenuLayout.h"

#include "platform/igraphics/IPopupMenu.h"

#include <algorithm>

namespace iplug::igraphics
{

namespace
{

// A scrolling menu hangs beside its anchor when that side has room for its arrows and this
// many items; else it takes the window's whole height.
constexpr float kLeastItemsBeside = 4.f;

float itemHeight(const IPopupMenu& menu, int i)
{
  return menu.GetItem(i)->GetIsSeparator() ? PopupMenuLayout::kSeparatorHeight
                                           : PopupMenuLayout::kItemHeight;
}

// Where a span of `size` starting at `at` goes to stay inside [0, room], keeping the edge
// margin where there is space for it.
float place(float at, float size, float room)
{
  const float margin = std::clamp((room - size) / 2, 0.f, PopupMenuLayout::kEdgeMargin);
  return std::clamp(at, margin, std::max(margin, room - size - margin));
}

} // namespace

PopupMenuLayout::PopupMenuLayout(const IPopupMenu& menu, float width, const IRECT& anchor,
                                 float windowWidth, float windowHeight, float scroll)
{
  float total = 0.f;
  for (int i = 0; i < menu.NItems(); ++i)
    total += itemHeight(menu, i);
  width = std::min(width, windowWidth);
  const float x = place(anchor.L, width, windowWidth);
  if (total <= windowHeight)
  {
    // It fits: below the anchor, else above it, else pushed back into the window.
    float y = anchor.B;
    if (y + total > windowHeight)
      y = anchor.T - total;
    y = place(y, total, windowHeight);
    mFrame = IRECT(x, y, x + width, y + total);
    mViewport = mFrame;
  }
  else
  {
    // Too tall for the window: it fills the side of the anchor with more room, from the anchor
    // to the window's edge, and its items scroll between an arrow at its top and one at its
    // bottom.
    const float margin = std::min(kEdgeMargin, windowHeight / 4);
    const float below = windowHeight - margin - anchor.B;
    const float above = anchor.T - margin;
    const float least = 2 * kArrowHeight + kLeastItemsBeside * kItemHeight;
    float top = margin;
    float bottom = windowHeight - margin;
    if (below >= above && below >= least)
      top = anchor.B;
    else if (above > below && above >= least)
      bottom = anchor.T;
    mFrame = IRECT(x, top, x + width, bottom);
    const float arrow = std::min(kArrowHeight, mFrame.H() / 4);
    mUpArrow = IRECT(x, top, x + width, top + arrow);
    mDownArrow = IRECT(x, bottom - arrow, x + width, bottom);
    mViewport = IRECT(x, top + arrow, x + width, bottom - arrow);
    mMaxScroll = std::max(0.f, total - mViewport.H());
  }
  mScroll = std::clamp(scroll, 0.f, mMaxScroll);
  // Measured from the first item's top, items unscrolled: whole points, so that an item scrolled
  // to the viewport's edge lies exactly on it.
  float top = 0.f;
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const float h = itemHeight(menu, i);
    mTops.push_back(top);
    mItems.emplace_back(x, mViewport.T + (top - mScroll), x + width,
                        mViewport.T + (top + h - mScroll));
    top += h;
  }
}

int PopupMenuLayout::itemAt(float x, float y) const
{
  if (!mViewport.Contains(x, y))
    return -1;
  for (int i = 0; i < int(mItems.size()); ++i)
  {
    if (mItems[size_t(i)].Contains(x, y))
      return i;
  }
  return -1;
}

int PopupMenuLayout::arrowAt(float x, float y) const
{
  if (!scrolls())
    return 0;
  if (mUpArrow.Contains(x, y))
    return -1;
  return mDownArrow.Contains(x, y) ? 1 : 0;
}

float PopupMenuLayout::scrollToShow(int i) const
{
  if (i < 0 || i >= int(mItems.size()))
    return mScroll;
  const float top = mTops[size_t(i)];
  const float bottom = top + mItems[size_t(i)].H();
  float scroll = mScroll;
  if (top < scroll)
    scroll = top;
  else if (bottom > scroll + mViewport.H())
    scroll = bottom - mViewport.H();
  return std::clamp(scroll, 0.f, mMaxScroll);
}

} // namespace iplug::igraphics
