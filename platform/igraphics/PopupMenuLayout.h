// Where the parts of the in-window popup menu lie, in design points: its frame beside the anchor
// and inside the window, one rectangle per item, and, for a menu taller than the window, the
// scroll arrows at its top and bottom, the viewport between them in which the items scroll, and
// how far they scroll. Pure geometry, remade from the menu whenever it is needed. [main-thread]
#pragma once

#include "platform/igraphics/IGraphicsStructs.h"

#include <vector>

namespace iplug::igraphics
{

class IPopupMenu;

class PopupMenuLayout
{
public:
  static constexpr float kItemHeight = 22.f;
  static constexpr float kSeparatorHeight = 9.f;
  static constexpr float kArrowHeight = 18.f;
  // A menu pushed against the window's edge keeps this far from it, so its outline stays whole.
  static constexpr float kEdgeMargin = 4.f;
  // How far one wheel notch or one click on an arrow scrolls the items: three of them.
  static constexpr float kScrollStep = 3 * kItemHeight;

  // No menu: no frame and no items.
  PopupMenuLayout() = default;
  // The menu `width` wide, hung from the anchor in a window of the given size, its items scrolled
  // up by `scroll` points (held to the range they scroll through).
  PopupMenuLayout(const IPopupMenu& menu, float width, const IRECT& anchor, float windowWidth,
                  float windowHeight, float scroll);

  const IRECT& frame() const { return mFrame; }
  // Where items show: the frame less its arrows.
  const IRECT& viewport() const { return mViewport; }
  // Item i where it lies, scrolled: it may lie partly or wholly outside the viewport.
  const std::vector<IRECT>& items() const { return mItems; }
  bool scrolls() const { return mMaxScroll > 0.f; }
  // The arrows' rows: empty rectangles for a menu that does not scroll.
  const IRECT& upArrow() const { return mUpArrow; }
  const IRECT& downArrow() const { return mDownArrow; }
  float scroll() const { return mScroll; }
  float maxScroll() const { return mMaxScroll; }

  // The item under the point where it shows in the viewport; -1 for none.
  int itemAt(float x, float y) const;
  // -1 on the up arrow, +1 on the down arrow, else 0.
  int arrowAt(float x, float y) const;
  // The scroll that shows item i whole, moving the items as little as it can.
  float scrollToShow(int i) const;

private:
  IRECT mFrame;
  IRECT mViewport;
  IRECT mUpArrow;
  IRECT mDownArrow;
  std::vector<IRECT> mItems;
  std::vector<float> mTops; // each item's top, unscrolled, from the first item's
  float mScroll = 0.f;
  float mMaxScroll = 0.f;
};

} // namespace iplug::igraphics
