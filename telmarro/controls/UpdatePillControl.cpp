/*
 * Shows a clickable pill at the right end of its bounds when the shared UpdateCheck holds a notice
 * whose url passes isMakerPage, labelled with the notice's version and kAvailableSuffix; a click
 * opens that url. IsDirty polls the check's generation under its mutex and calls relayout on a
 * change. relayout copies the notice, measures the label and reports a changed pill rectangle
 * through onPillMoved. The pill is also the hit area, and addMenuItems and chooseMenuItem show and
 * toggle the check's enabled flag.
 */
#include "telmarro/controls/UpdatePillControl.h"

#include "platform/igraphics/IGraphics.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

using iplug::igraphics::ECursor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

namespace telmarro::controls
{
namespace
{

// The margin on each side of the label, as a part of the bounds' height.
constexpr float kMarginPerHeight = 1.f / 3.f;
// Taken off the top and the bottom of the pill when it is drawn, as a part of its height.
constexpr float kInsetPerHeight = 0.1f;
// The corner radius, as a part of the drawn pill's height.
constexpr float kRadiusPerHeight = 1.f / 6.f;

// Only a page on the maker's own https site is ever opened, whatever the notice holds.
bool isMakerPage(const std::string& url)
{
  // The url must be longer than the site, begin with it and go on with '/', so a url that only
  // shares its first characters but continues with another host name is refused.
  const std::string_view site = updates::kMakerSite;
  return url.size() > site.size() && std::string_view(url).starts_with(site) &&
         url[site.size()] == '/' && IGraphics::IsOpenableURL(url);
}

} // namespace

UpdatePillControl::UpdatePillControl(const IRECT& bounds, const IText& style,
                                     updates::UpdateCheck* check, PillMoved onPillMoved)
    : IControl(bounds)
    , style(style)
    , check(check)
    , onPillMoved(std::move(onPillMoved))
{
  mText = style;
}

UpdatePillControl::~UpdatePillControl() = default;

void UpdatePillControl::relayout()
{
  // The notice is copied under the lock, and the label is measured after the lock is released.
  std::optional<updates::Notice> notice;
  if (check)
  {
    std::lock_guard lock(check->mutex);
    notice = check->notice;
  }
  label.clear();
  url.clear();
  IRECT next;
  IGraphics* g = GetUI();
  if (notice && g && isMakerPage(notice->url))
  {
    label = notice->version + kAvailableSuffix;
    url = notice->url;
    IRECT measured;
    g->MeasureText(mText, label.c_str(), measured);
    // The width is the label's width plus a third of the height on each side, capped at the
    // bounds' width: a 24-point bar and a 60-point label make a 76-point pill.
    const float width = std::min(measured.W() + 2.f * mRECT.H() * kMarginPerHeight, mRECT.W());
    next = IRECT(mRECT.R - width, mRECT.T, mRECT.R, mRECT.B);
  }
  // With no usable notice next stays empty, which hides the pill and its hit area; onPillMoved
  // fires only when the rectangle changes.
  if (next != pill)
  {
    pill = next;
    if (onPillMoved)
      onPillMoved(pill);
  }
}

bool UpdatePillControl::IsDirty()
{
  if (!check)
    return IControl::IsDirty();
  std::int32_t generation = 0;
  {
    std::lock_guard lock(check->mutex);
    generation = check->generation;
  }
  // An unchanged generation leaves dirtiness to the base class; a new one lays the pill out again
  // and forces a redraw.
  if (generation == lastGeneration)
    return IControl::IsDirty();
  lastGeneration = generation;
  relayout();
  return true;
}

void UpdatePillControl::Draw(IGraphics& g)
{
  // A pill emptied by OnResize or SetText, or never laid out, is rebuilt here; with no notice
  // nothing is drawn.
  if (pill.Empty())
    relayout();
  if (pill.Empty())
    return;
  const float inset = pill.H() * kInsetPerHeight;
  const IRECT drawn(pill.L, pill.T + inset, pill.R, pill.B - inset);
  g.FillRoundRect(hover ? hoverFill : fill, drawn, drawn.H() * kRadiusPerHeight, &mBlend);
  g.DrawText(mText.WithFGColor(textColour).WithAlign(iplug::igraphics::EAlign::Center),
             label.c_str(), drawn, &mBlend);
}

bool UpdatePillControl::IsHit(float x, float y) const
{
  return pill.Contains(x, y);
}

void UpdatePillControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  const bool inside = pill.Contains(x, y);
  if (inside != hover)
  {
    hover = inside;
    if (IGraphics* g = GetUI())
      g->SetMouseCursor(inside ? ECursor::HAND : ECursor::ARROW);
    SetDirty(false);
  }
  IControl::OnMouseOver(x, y, mod);
}

void UpdatePillControl::OnMouseOut()
{
  if (hover)
  {
    if (IGraphics* g = GetUI())
      g->SetMouseCursor(ECursor::ARROW);
  }
  hover = false;
  SetDirty(false);
  IControl::OnMouseOut();
}

void UpdatePillControl::OnMouseDown(float, float, const IMouseMod&)
{
  IGraphics* g = GetUI();
  if (!url.empty() && g)
    g->OpenURL(url.c_str(), nullptr, nullptr, nullptr);
}

void UpdatePillControl::OnResize()
{
  // Emptying the pill first makes relayout report the new rectangle through onPillMoved even when
  // it equals the old one.
  pill = IRECT();
  relayout();
}

void UpdatePillControl::SetText(const IText& text)
{
  mText = text;
  pill = IRECT();
  relayout();
}

void UpdatePillControl::addMenuItems(IPopupMenu& menu) const
{
  bool enabled = false;
  if (check)
  {
    std::lock_guard lock(check->mutex);
    enabled = check->enabled;
  }
  menu.AddItem(kMenuItemText, -1,
               enabled ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
  menu.AddSeparator();
}

void UpdatePillControl::chooseMenuItem(int index)
{
  // Index 0 is the item addMenuItems adds; other indices, or a missing check, are ignored.
  if (index != 0 || !check)
    return;
  bool enabled = false;
  {
    std::lock_guard lock(check->mutex);
    enabled = check->enabled;
  }
  check->setEnabled(!enabled);
  SetDirty(false);
}

} // namespace telmarro::controls
