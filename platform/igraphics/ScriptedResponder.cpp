/*
 * Answers the surface's dialogs from queues filled in advance and logs what each one showed. Menus
 * and text entries are answered from onFrame, at most one per call, and a menu goes before an
 * entry. Message boxes are answered when runMessageBox is called. Each answer is taken from the
 * front of its own queue, so answers are used in the order they were scripted.
 */
#include "platform/igraphics/ScriptedResponder.h"

#include "platform/igraphics/IGraphics.h"

namespace iplug::igraphics
{

bool ScriptedResponder::openUrl(const std::string& url)
{
  mUrls.push_back(url);
  return true;
}

EMsgBoxResult ScriptedResponder::runMessageBox(IGraphics& g)
{
  const auto& box = *g.OpenMessageBox();
  // When no answer is queued, the box gets the result paired with the last button that
  // MessageBoxButtons lists for its type.
  EMsgBoxResult result = IGraphics::MessageBoxButtons(box.type).back().second;
  if (!mBoxAnswers.empty())
  {
    result = mBoxAnswers.front();
    mBoxAnswers.pop_front();
  }
  mBoxes.push_back({box.text, box.title, box.type, result});
  return result;
}

void ScriptedResponder::onFrame(IGraphics& g)
{
  // An open menu with no answer queued stays open, and the entry check below still runs.
  if (g.GetOpenPopupMenu() && !mMenuAnswers.empty())
  {
    const IGraphics::OpenMenu& open = *g.GetOpenPopupMenu();
    SeenMenu seen{{}, {}, open.anchor};
    for (int i = 0; i < open.menu->NItems(); ++i)
    {
      seen.items.emplace_back(open.menu->GetItemText(i));
      seen.flags.push_back(open.menu->GetItem(i)->GetFlags());
    }
    mMenus.push_back(std::move(seen));
    const int answer = mMenuAnswers.front();
    mMenuAnswers.pop_front();
    // A negative answer, or an index that ChoosePopupItem refuses, closes the menu without a
    // choice.
    if (answer < 0 || !g.ChoosePopupItem(answer))
      g.DismissPopupMenu();
    return;
  }
  if (g.GetOpenTextEntry() && !mEntryAnswers.empty())
  {
    const EntryAnswer answer = mEntryAnswers.front();
    mEntryAnswers.pop_front();
    const IGraphics::OpenEntry& open = *g.GetOpenTextEntry();
    SeenEntry seen{
        open.entry.text(),     {},         {}, open.entry.secure(), open.entry.maxLength(),
        open.entry.maxBytes(), open.bounds};
    // A new TextEntry starts with all of its initial text selected, so the first typed character
    // replaces it. End moves the caret past that text first, so the characters are added after it.
    if (answer.append)
      g.OnKeyDown({EKey::End});
    // Each UTF-8 character goes in as its own key press.
    for (const std::string& ch : TextEntry::splitCharacters(answer.text))
      g.OnKeyDown({EKey::None, ch});
    seen.shown = g.GetOpenTextEntry()->entry.displayText();
    // Select-all is run on a copy of the entry, so the clipboard text is recorded without touching
    // the open entry's selection. A secure entry records nullopt.
    TextEntry probe = g.GetOpenTextEntry()->entry;
    probe.selectAll();
    seen.copied = probe.copy();
    const IRECT bounds = open.bounds;
    mEntries.push_back(seen);
    switch (answer.finish)
    {
    case Finish::Enter:
      g.OnKeyDown({EKey::Enter});
      break;
    case Finish::Escape:
      g.OnKeyDown({EKey::Escape});
      break;
    case Finish::ClickOutside:
    {
      // The click lands at x 0, or at the right edge when the entry begins within a point of the
      // left. The same rule picks y.
      const float x = bounds.L > 1.f ? 0.f : float(g.Width()) - 1.f;
      const float y = bounds.T > 1.f ? 0.f : float(g.Height()) - 1.f;
      g.OnMouseDown(x, y, IMouseMod(true));
      g.OnMouseUp(x, y, IMouseMod(true));
      break;
    }
    }
  }
}

} // namespace iplug::igraphics
