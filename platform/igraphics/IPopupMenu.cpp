/*
 * Builds the item list of a popup menu. A null text or title becomes an empty string. AddItem
 * appends when the index is out of range and otherwise inserts; either way it returns a pointer to
 * the new item. GetItem returns null outside 0 to NItems() - 1, and GetItemText returns an empty
 * string there.
 */
#include "platform/igraphics/IPopupMenu.h"

namespace iplug::igraphics
{

IPopupMenu::Item::Item(const char* text, int flags, int tag)
    : mText(text ? text : "")
    , mFlags(flags)
    , mTag(tag)
{
}

void IPopupMenu::Item::SetChecked(bool checked)
{
  // Sets or clears only the kChecked bit and leaves the other flags as they were.
  mFlags = checked ? (mFlags | kChecked) : (mFlags & ~kChecked);
}

IPopupMenu::IPopupMenu(const char* rootTitle, bool multiCheck)
    : mRootTitle(rootTitle ? rootTitle : "")
    , mMultiCheck(multiCheck)
{
}

IPopupMenu::Item* IPopupMenu::AddItem(const char* text, int index, int flags)
{
  // The tag is the item count before adding, not the final position. For example, with items A and
  // B, inserting C at index 0 puts C first with tag 2.
  const int tag = NItems();
  // Any negative index, -1 by default, and any index at or past the end both append.
  if (index < 0 || index >= NItems())
  {
    mItems.emplace_back(text, flags, tag);
    return &mItems.back();
  }
  return &*mItems.emplace(mItems.begin() + index, text, flags, tag);
}

IPopupMenu::Item* IPopupMenu::AddSeparator(int index)
{
  return AddItem("", index, Item::kSeparator);
}

void IPopupMenu::Clear(bool resetEverything)
{
  mItems.clear();
  if (resetEverything)
  {
    mPrefix = 0;
    mMultiCheck = false;
    mChosenItemIdx = -1;
  }
}

const IPopupMenu::Item* IPopupMenu::GetItem(int index) const
{
  return index >= 0 && index < NItems() ? &mItems[index] : nullptr;
}

IPopupMenu::Item* IPopupMenu::GetItem(int index)
{
  return index >= 0 && index < NItems() ? &mItems[index] : nullptr;
}

const char* IPopupMenu::GetItemText(int index) const
{
  const Item* item = GetItem(index);
  return item ? item->GetText() : "";
}

} // namespace iplug::igraphics
