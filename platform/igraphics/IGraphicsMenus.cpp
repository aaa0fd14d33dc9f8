/*
 * Keeps the single in-window popup menu in mMenu, from opening, through highlighting and
 * scrolling, to a choice or a dismissal. The layout is rebuilt from the menu, the anchor and the
 * window size each time it is asked for; only the scroll offset and the highlighted index are kept
 * between calls. Both ways of closing reset mMenu before calling the control's
 * OnPopupMenuSelection, so the handler may open another menu. Each change sets mNeedsFullRedraw,
 * since the menu is drawn only in a whole draw.
 */
#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGraphicsOverlayLook.h"

#include <algorithm>

namespace iplug::igraphics
{

using namespace overlay_look;

// ---- popup menu

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                                int valIdx)
{
  // An open menu is dismissed, which tells its control that nothing was chosen, and an open entry
  // is committed before the new menu takes over.
  if (mMenu)
    DismissPopupMenu();
  if (mEntry)
    finishEntry(true);
  menu.SetChosenItemIdx(-1);
  // The highlight starts at -1, so nothing is lit until the pointer or a key picks an item.
  mMenu = OpenMenu{&control, &menu, bounds, valIdx, -1};
  // A menu that scrolls opens with its first checked item in sight.
  for (int i = 0; i < menu.NItems(); ++i)
  {
    if (menu.GetItem(i)->GetChecked())
    {
      mMenu->scroll = GetPopupMenuLayout().scrollToShow(i);
      break;
    }
  }
  mNeedsFullRedraw = true;
}

bool IGraphics::ChoosePopupItem(int index)
{
  if (!mMenu)
    return false;
  const IPopupMenu::Item* item = mMenu->menu->GetItem(index);
  if (!item || !item->IsChoosable())
    return false;
  // Copied before the reset because mMenu holds the only record of the control and value index.
  const OpenMenu m = *mMenu;
  mMenu.reset();
  mNeedsFullRedraw = true;
  // The chosen index is set before the callback so the control can read it from the menu.
  m.menu->SetChosenItemIdx(index);
  m.control->OnPopupMenuSelection(m.menu, m.valIdx);
  return true;
}

void IGraphics::DismissPopupMenu()
{
  if (!mMenu)
    return;
  const OpenMenu m = *mMenu;
  mMenu.reset();
  mNeedsFullRedraw = true;
  m.menu->SetChosenItemIdx(-1);
  // A null menu tells the control that the menu closed without a choice.
  m.control->OnPopupMenuSelection(nullptr, m.valIdx);
}

PopupMenuLayout IGraphics::GetPopupMenuLayout() const
{
  if (!mMenu)
    return {};
  const IPopupMenu& menu = *mMenu->menu;
  const IText style(kMenuTextSize, kMenuText, kOverlayFont, EAlign::Near);
  // The width is at least the anchor's width, widened to fit the widest item text plus padding on
  // both sides and the check column.
  float width = mMenu->anchor.W();
  for (int i = 0; i < menu.NItems(); ++i)
  {
    IRECT measured;
    const float w = MeasureText(style, menu.GetItemText(i), measured);
    width = std::max(width, w + 2 * kMenuPadding + kMenuCheckWidth);
  }
  return PopupMenuLayout(menu, width, mMenu->anchor, float(mWidth), float(mHeight), mMenu->scroll);
}

std::vector<IRECT> IGraphics::PopupMenuItemRects() const
{
  return GetPopupMenuLayout().items();
}

void IGraphics::highlightMenuItemAt(const PopupMenuLayout& layout, float x, float y)
{
  const int i = layout.itemAt(x, y);
  const int hit = i >= 0 && mMenu->menu->GetItem(i)->IsChoosable() ? i : -1;
  if (hit != mMenu->highlighted)
  {
    mMenu->highlighted = hit;
    mNeedsFullRedraw = true;
  }
}

void IGraphics::scrollPopupMenu(float scroll, float x, float y)
{
  // The requested scroll is stored, then replaced by the value the layout built from it reports,
  // and that value is what is kept.
  mMenu->scroll = scroll;
  const PopupMenuLayout layout = GetPopupMenuLayout();
  mMenu->scroll = layout.scroll();
  mNeedsFullRedraw = true;
  // The items moved under the pointer: the one it is over now is lit, unless it is outside
  // them (the keyboard's choice stays).
  if (layout.viewport().Contains(x, y))
    highlightMenuItemAt(layout, x, y);
}

bool IGraphics::menuMouseDown(float x, float y)
{
  const PopupMenuLayout layout = GetPopupMenuLayout();
  // A nonzero arrowAt gives the direction; the menu scrolls one step that way and stays open.
  if (const int arrow = layout.arrowAt(x, y))
  {
    scrollPopupMenu(layout.scroll() + float(arrow) * PopupMenuLayout::kScrollStep, x, y);
    return false;
  }
  const int i = layout.itemAt(x, y);
  if (i >= 0)
    return ChoosePopupItem(i);
  // A press on the menu that hits no item keeps it open; one outside it dismisses it.
  if (!layout.frame().Contains(x, y))
    DismissPopupMenu();
  // True is returned only when an item was chosen and the menu closed.
  return false;
}

} // namespace iplug::igraphics
