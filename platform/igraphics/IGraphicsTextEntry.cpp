/*
 * Opens and closes the surface's one text entry. Both public create calls go through openEntry,
 * which does nothing while an entry or message box is open, dismisses any open popup menu, and
 * stores the control, style, bounds, value index and a TextEntry in mEntry. finishEntry then
 * clears mEntry and hands the control the text on commit, or null on cancel; each step forces a
 * full redraw.
 */
#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IControl.h"

#include <string>

namespace iplug::igraphics
{

// ---- text entry

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* str, int valIdx)
{
  openEntry(control, text, bounds, str, valIdx, false);
}

void IGraphics::CreateSecureTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                      const char* str, int valIdx)
{
  openEntry(control, text, bounds, str, valIdx, true);
}

void IGraphics::openEntry(IControl& control, const IText& text, const IRECT& bounds,
                          const char* str, int valIdx, bool secure)
{
  // Only one entry at a time, and none over a message box: a second request is dropped without a
  // call back to its control.
  if (mEntry || mMessageBox)
    return;
  if (mMenu)
    DismissPopupMenu();
  mEntry.emplace(OpenEntry{&control, text, bounds, valIdx,
                           TextEntry(str ? str : "", control.GetTextEntryLength(), secure,
                                     control.GetTextEntryMaxBytes())});
  mNeedsFullRedraw = true;
}

void IGraphics::finishEntry(bool commit)
{
  if (!mEntry)
    return;
  IControl* control = mEntry->control;
  const int valIdx = mEntry->valIdx;
  const std::string text = mEntry->entry.text();
  // The text and control are copied out before the reset, because the reset destroys the entry;
  // resetting before the callback lets OnTextEntryCompletion open a new entry, since openEntry
  // then finds mEntry empty.
  mEntry.reset();
  mNeedsFullRedraw = true;
  control->OnTextEntryCompletion(commit ? text.c_str() : nullptr, valIdx);
}

void IGraphics::CommitTextEntry()
{
  finishEntry(true);
}

void IGraphics::CancelTextEntry()
{
  finishEntry(false);
}

} // namespace iplug::igraphics
