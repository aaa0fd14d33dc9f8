// A popup menu's items and the index the user chose. A control fills one and hands it to
// IGraphics::CreatePopupMenu; the surface reports the choice through the control's
// OnPopupMenuSelection. [main-thread]
#pragma once

#include <string>
#include <vector>

namespace iplug::igraphics
{

class IPopupMenu
{
public:
  class Item
  {
  public:
    enum Flags
    {
      kNoFlags = 0,
      kDisabled = 1,
      kTitle = 2,
      kChecked = 4,
      kSeparator = 8
    };

    Item(const char* text, int flags = kNoFlags, int tag = -1);

    const char* GetText() const { return mText.c_str(); }
    int GetFlags() const { return mFlags; }
    int GetTag() const { return mTag; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return mFlags & kChecked; }
    bool GetIsSeparator() const { return mFlags & kSeparator; }
    bool GetIsTitle() const { return mFlags & kTitle; }
    // Whether the user may choose this item.
    bool IsChoosable() const { return GetEnabled() && !GetIsSeparator() && !GetIsTitle(); }
    void SetChecked(bool checked);

  private:
    std::string mText;
    int mFlags;
    int mTag;
  };

  explicit IPopupMenu(const char* rootTitle = "", bool multiCheck = false);

  Item* AddItem(const char* text, int index = -1, int flags = Item::kNoFlags);
  Item* AddSeparator(int index = -1);
  // Removes every item; with resetEverything also the prefix, multi-check and chosen item.
  void Clear(bool resetEverything = true);

  int NItems() const { return static_cast<int>(mItems.size()); }
  const Item* GetItem(int index) const;
  Item* GetItem(int index);
  const char* GetItemText(int index) const;

  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
  const Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

  const char* GetRootTitle() const { return mRootTitle.c_str(); }
  void SetRootTitle(const char* title) { mRootTitle = title ? title : ""; }
  int GetPrefix() const { return mPrefix; }
  void SetPrefix(int prefix) { mPrefix = prefix; }
  bool GetMultiCheck() const { return mMultiCheck; }
  void SetMultiCheck(bool multiCheck) { mMultiCheck = multiCheck; }

private:
  std::string mRootTitle;
  std::vector<Item> mItems;
  int mChosenItemIdx = -1;
  int mPrefix = 0;
  bool mMultiCheck = false;
};

} // namespace iplug::igraphics
