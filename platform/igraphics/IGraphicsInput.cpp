/*
 * Routes pointer and key events from the platform either to the in-window overlays or to controls.
 * Each handler checks the overlays first: an open message box swallows most input, and an open
 * popup menu or text entry takes presses and keys before any control sees them. Only then does the
 * topmost control under the pointer get the event. A press or double click stores its control in
 * mCapture and begins a host gesture for each of its parameters in mGestureParams; release,
 * capture loss or the end of a wheel step ends them, so each begin is matched by an end. mLastX
 * and mLastY hold the previous pointer position, which drag deltas are measured from.
 */
#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGEditorDelegate.h"

#include <vector>

namespace iplug::igraphics
{

// ---- input

IControl* IGraphics::GetControlAt(float x, float y) const
{
  // Walks the controls from last to first, so where several overlap, the one added latest (drawn
  // on top) wins.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
  {
    IControl& c = *it->control;
    if (!c.IsHidden() && !c.GetIgnoreMouse() && c.IsHit(x, y))
      return &c;
  }
  return nullptr;
}

void IGraphics::beginGesture(IControl& c)
{
  // Only parameters the delegate actually has are recorded, so endGesture ends exactly the
  // gestures begun here.
  mGestureParams.clear();
  for (int v = 0; v < c.NVals(); ++v)
  {
    const int idx = c.GetParamIdx(v);
    if (idx != kNoParameter && mDelegate->GetParam(idx))
    {
      mGestureParams.push_back(idx);
      mDelegate->BeginInformHostOfParamChangeFromUI(idx);
    }
  }
}

void IGraphics::endGesture()
{
  // The list is swapped out before any gesture is ended, so a delegate callback that begins a new
  // gesture fills a fresh mGestureParams rather than the list being walked.
  std::vector<int> params;
  params.swap(mGestureParams);
  for (int idx : params)
    mDelegate->EndInformHostOfParamChangeFromUI(idx);
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  mLastX = x;
  mLastY = y;
  // Reset on every press so that OnMouseDblClick can tell whether the previous press went to an
  // overlay.
  mOverlayTookPress = false;
  if (mMessageBox)
    return;
  if (mMenu)
  {
    mOverlayTookPress = true;
    menuMouseDown(x, y);
    return;
  }
  if (mEntry)
  {
    // A press outside an open entry commits it and does nothing else: it neither presses the
    // control under the pointer nor opens another entry.
    mOverlayTookPress = true;
    if (!mEntry->bounds.Contains(x, y))
      finishEntry(true);
    return;
  }
  // While a control holds the capture, a second press is ignored rather than moving the capture
  // elsewhere.
  if (mCapture)
    return;
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  // The capture is set before the control's handler runs, so drags and the release reach this
  // control even after the pointer leaves it.
  mCapture = c;
  beginGesture(*c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  mLastX = x;
  mLastY = y;
  IControl* c = mCapture;
  if (!c)
    return;
  // The capture is cleared before the control is called, so a handler that calls
  // ReleaseMouseCapture finds nothing to release and the gestures end only once.
  mCapture = nullptr;
  c->OnMouseUp(x, y, mod);
  endGesture();
}

void IGraphics::ReleaseMouseCapture()
{
  IControl* c = mCapture;
  if (!c)
    return;
  mCapture = nullptr;
  // Gestures end before the control learns that it lost the capture.
  endGesture();
  c->OnMouseCaptureLost();
}

void IGraphics::OnMouseDrag(float x, float y, const IMouseMod& mod)
{
  // Deltas are taken from the last reported position: from (10, 20) to (13, 20) gives dX 3 and dY
  // 0. A move of zero length is not passed on.
  const float dX = x - mLastX;
  const float dY = y - mLastY;
  mLastX = x;
  mLastY = y;
  if (mCapture && !mMessageBox && (dX != 0.f || dY != 0.f))
    mCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // The first press went to a menu or an entry rather than to a control: this one is a press.
  if (mMessageBox || mMenu || mEntry || mCapture || mOverlayTookPress)
  {
    // Handled as a plain press, which commits an entry, acts on a menu, or is ignored under a
    // message box or an existing capture.
    OnMouseDown(x, y, mod);
    return;
  }
  mLastX = x;
  mLastY = y;
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  // Captures just as a press does, so the following mouse-up releases this control and ends its
  // gestures.
  mCapture = c;
  beginGesture(*c);
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
  // Over the menu's frame, a positive delta lowers the scroll offset by kScrollStep per unit;
  // outside the frame the wheel does nothing.
  if (mMenu && !mMessageBox)
  {
    const PopupMenuLayout layout = GetPopupMenuLayout();
    if (layout.frame().Contains(x, y))
      scrollPopupMenu(layout.scroll() - delta * PopupMenuLayout::kScrollStep, x, y);
    return;
  }
  if (mMessageBox || mEntry || mCapture)
    return;
  IControl* c = GetControlAt(x, y);
  if (!c)
    return;
  // A wheel step is a whole gesture on its own, begun and ended around the single call.
  beginGesture(*c);
  c->OnMouseWheel(x, y, mod, delta);
  endGesture();
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  mLastX = x;
  mLastY = y;
  if (mMenu)
  {
    highlightMenuItemAt(GetPopupMenuLayout(), x, y);
    return;
  }
  if (!mEnableMouseOver || mMessageBox)
    return;
  IControl* c = GetControlAt(x, y);
  if (c != mMouseOver)
  {
    IControl* old = mMouseOver;
    // mMouseOver is updated before the old control's OnMouseOut runs, so the handler sees the new
    // hovered control.
    mMouseOver = c;
    if (old)
      old->OnMouseOut();
  }
  // Checked again because the old control's OnMouseOut may have changed mMouseOver.
  if (c && c == mMouseOver)
    c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut()
{
  IControl* old = mMouseOver;
  mMouseOver = nullptr;
  if (old)
    old->OnMouseOut();
}

bool IGraphics::OnKeyDown(const IKeyPress& key)
{
  if (mMessageBox)
    return false;
  if (mEntry)
  {
    TextEntry& e = mEntry->entry;
    switch (key.key)
    {
    case EKey::Enter:
      finishEntry(true);
      return true;
    case EKey::Escape:
      finishEntry(false);
      return true;
    case EKey::Backspace:
      e.backspace();
      break;
    case EKey::Delete:
      e.deleteForward();
      break;
    case EKey::Left:
      e.moveLeft(key.shift);
      break;
    case EKey::Right:
      e.moveRight(key.shift);
      break;
    case EKey::Home:
    case EKey::Up:
      e.moveHome(key.shift);
      break;
    case EKey::End:
    case EKey::Down:
      e.moveEnd(key.shift);
      break;
    default:
      // With Ctrl held, only Ctrl+A does anything; other chords are dropped and are not typed.
      if (key.ctrl)
      {
        if (key.utf8 == "a" || key.utf8 == "A")
          e.selectAll();
      }
      else
        e.type(key.utf8);
    }
    // A whole redraw is needed because overlays are painted only when the whole window is drawn.
    mNeedsFullRedraw = true;
    return true;
  }
  if (mMenu)
  {
    const int n = mMenu->menu->NItems();
    if (key.key == EKey::Escape)
      DismissPopupMenu();
    else if (key.key == EKey::Enter)
    {
      if (!ChoosePopupItem(mMenu->highlighted))
        DismissPopupMenu();
    }
    else if ((key.key == EKey::Down || key.key == EKey::Up) && n > 0)
    {
      const int step = key.key == EKey::Down ? 1 : -1;
      int i = mMenu->highlighted;
      for (int tries = 0; tries < n; ++tries)
      {
        // The index wraps at both ends: with 4 items and nothing highlighted (-1), Up starts from
        // 0 and gives (0 - 1 + 4) % 4 = 3, the last item, while Down gives 0. Separators and
        // disabled items are skipped, and the try count stops a menu with nothing choosable from
        // looping.
        i = ((i < 0 && step < 0 ? 0 : i) + step + n) % n;
        if (mMenu->menu->GetItem(i)->IsChoosable())
        {
          mMenu->highlighted = i;
          mMenu->scroll = GetPopupMenuLayout().scrollToShow(i);
          break;
        }
      }
      mNeedsFullRedraw = true;
    }
    // An open menu takes every key, including the ones it does nothing with.
    return true;
  }
  return false;
}

} // namespace iplug::igraphics
