/*
 * Rebuilds the popup menu on every OpenAt. It also records, in mChoices, one entry per menu
 * position saying what that item does. OnPopupMenuSelection looks up the chosen position there and
 * calls the matching action. The two lists must match position for position, so every item is
 * added through addItem, or matched right after addUpdateItems runs.
 */
#include "orvane/panel/SettingsMenuControl.h"

#include "orvane/panel/NdiSite.h"
#include "orvane/plugin/Accents.h"
#include "platform/igraphics/IGraphics.h"

#include <cmath>
#include <string>
#include <utility>

using iplug::igraphics::IGraphics;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;

namespace
{

constexpr float kScaleWithoutCallback = 1.f;
constexpr int kColourWithoutCallback = 0;

} // namespace

SettingsMenuControl::SettingsMenuControl(Actions actions, const char* version)
    : IControl(IRECT())
    , mActions(std::move(actions))
    , mVersion(version ? version : "")
    , mMenu("", false)
{
  // The control never draws or takes clicks; it exists only to own the menu and receive its
  // selection.
  SetIgnoreMouse(true);
  Hide(true);
}

SettingsMenuControl::~SettingsMenuControl() = default;

void SettingsMenuControl::Draw(IGraphics&) {}

void SettingsMenuControl::addItem(const char* text, int flags, Choice choice)
{
  mMenu.AddItem(text, -1, flags);
  mChoices.push_back(choice);
}

void SettingsMenuControl::addSeparator()
{
  // A separator also gets a Nothing entry, so the positions after it still line up with mChoices.
  addItem("", IPopupMenu::Item::kSeparator, {Choice::Kind::Nothing, 0});
}

void SettingsMenuControl::OpenAt(const IRECT& anchor)
{
  using Flags = IPopupMenu::Item::Flags;
  mMenu.Clear(true);
  mChoices.clear();

  const int colour = mActions.getColour ? mActions.getColour() : kColourWithoutCallback;
  for (int i = 0; i < int(orvane::plugin::kAccents.size()); ++i)
  {
    addItem(orvane::plugin::kAccents[size_t(i)].name,
            i == colour ? Flags::kChecked : Flags::kNoFlags, {Choice::Kind::Colour, i});
  }
  addSeparator();

  const float scale = mActions.getScale ? mActions.getScale() : kScaleWithoutCallback;
  for (int i = 0; i < int(kSizes.size()); ++i)
  {
    const Size& size = kSizes[size_t(i)];
    // The scale is a float, so it is compared within a tolerance: 1.01 checks "Window 1x", while
    // 1.03 checks no size.
    const bool marked = std::fabs(scale - size.scale) < kSizeTolerance;
    addItem(size.label, marked ? Flags::kChecked : Flags::kNoFlags, {Choice::Kind::Size, i});
  }
  addSeparator();

  if (mActions.addUpdateItems)
  {
    // Whatever the callback appends is an update item, numbered from the first of them.
    const int first = mMenu.NItems();
    mActions.addUpdateItems(mMenu);
    // Each appended item gets an Update entry counted from 0. If first is 10, the items at
    // positions 10 and 11 become updates 0 and 1.
    for (int i = first; i < mMenu.NItems(); ++i)
      mChoices.push_back({Choice::Kind::Update, i - first});
    // If the callback removed items, the surplus entries are dropped so that positions still
    // match.
    if (mMenu.NItems() < first)
      mChoices.resize(size_t(mMenu.NItems()));
  }

  addItem((std::string(kProductPrefix) + mVersion).c_str(), Flags::kDisabled,
          {Choice::Kind::Nothing, 0});
  addItem(stream_panel::kNdiTrademarkLine, Flags::kDisabled, {Choice::Kind::Nothing, 0});
  addItem(stream_panel::kNdiSiteLabel, Flags::kNoFlags, {Choice::Kind::NdiSite, 0});

  if (IGraphics* g = GetUI())
    g->CreatePopupMenu(*this, mMenu, anchor, 0);
}

void SettingsMenuControl::OnPopupMenuSelection(IPopupMenu* menu, int)
{
  if (menu != &mMenu)
    return;
  const int chosen = menu->GetChosenItemIdx();
  // A position with no recorded choice is ignored.
  if (chosen < 0 || chosen >= int(mChoices.size()))
    return;
  const Choice choice = mChoices[size_t(chosen)];
  switch (choice.kind)
  {
  case Choice::Kind::Colour:
    if (mActions.setColour)
      mActions.setColour(choice.index);
    break;
  case Choice::Kind::Size:
    if (mActions.setScale)
      mActions.setScale(kSizes[size_t(choice.index)].scale);
    break;
  case Choice::Kind::Update:
    if (mActions.updateChosen)
      mActions.updateChosen(choice.index);
    break;
  case Choice::Kind::NdiSite:
    if (mActions.openNdiSite)
      mActions.openNdiSite();
    break;
  case Choice::Kind::Nothing:
    break;
  }
}
