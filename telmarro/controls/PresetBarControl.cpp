/*
 * Draws and drives the preset strip. layout() computes every region's rectangle from the bounds
 * and Style on each call, and regionAt, the mouse handlers and Draw all index that array by region
 * minus one. The list of names is cached in names and re-read by readList when the pointer enters
 * the bar, before stepping or listing, after a save or delete, and on the first draw. The current
 * name and modified flag are asked of the hooks each time they are needed. Deletion takes two
 * clicks held in pendingDelete, and fitted keeps one cached shortening of the shown name.
 */
#include "telmarro/controls/PresetBarControl.h"

#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/Utf8.h"
#include "telmarro/presets/TrimmedName.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace telmarro::controls
{
namespace
{

using iplug::igraphics::EAlign;
using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

// Layout, as fractions of the bar's height h or of its row height s.
constexpr float kMinPad = 2.f;
// With a 40-point bar the pad is 7.2 points top and bottom, leaving a row height s of 25.6; below
// about 11 points of height kMinPad takes over.
constexpr float kPadOfHeight = 0.18f;
constexpr float kMenuOutset = 0.54f * 0.5f;  // of s: how far the menu button reaches past the inset
constexpr float kArrowOutset = 0.56f * 0.5f; // of s: how far the first arrow reaches left
constexpr float kTitleSpace = 120.f;
constexpr float kNameWidth = 210.f;
constexpr float kPromptWidth = 220.f;
constexpr float kGapOfRow = 0.16f;
constexpr float kButtonOfRow = 3.4f;
constexpr float kRadiusOfHeight = 0.25f;
constexpr float kOutlineThickness = 1.f;
constexpr float kBottomLine = 1.f;
constexpr float kArrowHalfWidth = 0.22f;
constexpr float kArrowHalfHeight = 0.26f;
constexpr float kBarWidth = 0.46f;
constexpr float kBarThickness = 0.085f;
constexpr float kMinBarThickness = 1.f;
constexpr float kBarSpacing = 0.21f;
constexpr float kFitTolerance = 0.5f;

constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr const char* kModifiedSuffix = "*";
constexpr const char* kNoPreset = "no preset";
constexpr const char* kSaveLabel = "Save";
constexpr const char* kSaveAsLabel = "Save as";
constexpr const char* kDeleteLabel = "Delete";
constexpr const char* kArmedLabel = "Sure?";
// A lead byte takes at most this many continuation bytes after it; a longer run is cut into
// separate one-byte characters after the third.
constexpr std::size_t kMaxContinuationBytes = 3;

// The end of every character of `text`: a lead byte with up to three continuation bytes after it,
// or a stray continuation byte on its own, so a cut never splits a character and bytes that are
// not UTF-8 are cut one by one.
std::vector<std::size_t> characterEnds(const std::string& text)
{
  std::vector<std::size_t> ends;
  std::size_t i = 0;
  while (i < text.size())
  {
    // For a one-byte letter followed by a two-byte letter the ends are 1 and 3, so a prefix of k
    // characters is text.substr(0, ends[k - 1]).
    std::size_t j = i + 1;
    if (!iplug::isUtf8Continuation(text[i]))
    {
      // The test runs before each step, so j stops at i + 4 at most: one character spans at most
      // four bytes.
      while (j < text.size() && j - i <= kMaxContinuationBytes &&
             iplug::isUtf8Continuation(text[j]))
        ++j;
    }
    ends.push_back(j);
    i = j;
  }
  return ends;
}

float measured(IGraphics& g, const IText& style, const std::string& text)
{
  // Only the returned width is used; the rectangle is scratch.
  IRECT box;
  return g.MeasureText(style, text.c_str(), box);
}

// Runs a handler's body; nothing it throws leaves the control.
template <class F>
void guarded(F&& body) noexcept
{
  // Handlers called by the UI framework run through this, so a throwing hook ends the handler
  // quietly and keeps whatever state it had reached.
  try
  {
    body();
  }
  catch (...)
  {
  }
}

} // namespace

// The popup menu starts with no items; openList clears and refills it before every use.
PresetBarControl::PresetBarControl(const IRECT& bounds, Style style, PresetHooks hooks,
                                   MenuFunc onMenu)
    : IControl(bounds, iplug::igraphics::kNoParameter, nullptr)
    , style(std::move(style))
    , hooks(std::move(hooks))
    , onMenu(std::move(onMenu))
    , menu("")
{
}

PresetBarControl::~PresetBarControl() = default;

float PresetBarControl::padding() const
{
  return std::max(kMinPad, kPadOfHeight * (mRECT.B - mRECT.T));
}

std::array<IRECT, PresetBarControl::kRegionCount> PresetBarControl::layout() const
{
  // Every region is a full-height square or strip of the inner row, whose height is s; since the
  // rectangles are recomputed on each call, a change of bounds or Style shows at once.
  const float pad = padding();
  const float top = mRECT.T + pad;
  const float bottom = mRECT.B - pad;
  const float s = bottom - top;
  const float half = 0.5f * s;

  float right = mRECT.R - style.rightInset;
  IRECT menuRect;
  if (onMenu)
  {
    // The menu button is s wide and reaches 0.27 s past the right inset, about 6.9 points when s =
    // 25.6; the row to its left must end half a row earlier.
    const float g = kMenuOutset * s;
    menuRect = IRECT(right - s + g, top, right + g, bottom);
    right = menuRect.L - half;
  }

  // The previous arrow starts 0.28 s left of the inset, and a title pushes the whole row right by
  // 120 points times scale.
  float x0 = mRECT.L + style.leftInset - kArrowOutset * s;
  if (!style.title.empty())
    x0 += kTitleSpace * style.scale;
  const IRECT previous(x0, top, x0 + s, bottom);

  const float gap = kGapOfRow * s;
  const float button = kButtonOfRow * s;
  // fixed is everything on the row except the name box: two arrows, half a row of space, three
  // buttons and two gaps, 13.02 s in all.
  const float fixed = 2.f * gap + 3.f * button + 2.f * s + half;
  // The name box gets 210 × scale unless the row would then pass right, in which case it takes
  // what is left, but never less than s. With s = 25.6, fixed ≈ 333.3; with 500 points between x0
  // and right and scale 1, the box is about 166.7 wide.
  const float width = std::max(std::min(kNameWidth * style.scale + fixed, right - x0) - fixed, s);
  const IRECT name(previous.R, top, previous.R + width, bottom);
  const IRECT next(name.R, top, name.R + s, bottom);
  const IRECT save(next.R + half, top, next.R + half + button, bottom);
  const IRECT saveAs(save.R + gap, top, save.R + gap + button, bottom);
  const IRECT remove(saveAs.R + gap, top, saveAs.R + gap + button, bottom);
  // The order matches Region minus one, which every caller relies on for indexing; menuRect stays
  // all zero without onMenu.
  return {previous, name, next, save, saveAs, remove, menuRect};
}

int PresetBarControl::regionAt(float x, float y) const
{
  const auto rects = layout();
  // Regions kPrevious to kDelete sit at indices 0 to 5.
  for (int region = kPrevious; region <= kDelete; ++region)
  {
    if (rects[std::size_t(region - 1)].Contains(x, y))
      return region;
  }
  // Tested only when onMenu is set; otherwise the rectangle is all zero and no menu button is
  // drawn.
  if (onMenu && rects[kMenu - 1].Contains(x, y))
    return kMenu;
  return kNoRegion;
}

void PresetBarControl::readList()
{
  // A missing or throwing hook leaves an empty list; hasNames then dims the arrows, and
  // namesLoaded stops Draw from reading again.
  names.clear();
  if (hooks.list)
  {
    try
    {
      names = hooks.list();
    }
    catch (...)
    {
      names.clear();
    }
  }
  hasNames = !names.empty();
  namesLoaded = true;
}

std::string PresetBarControl::currentName() const
{
  try
  {
    return hooks.current ? hooks.current() : std::string();
  }
  catch (...)
  {
    return {};
  }
}

bool PresetBarControl::isModified() const
{
  try
  {
    return hooks.modified && hooks.modified();
  }
  catch (...)
  {
    return false;
  }
}

void PresetBarControl::call(const std::function<void(const std::string&)>& hook,
                            const std::string& name)
{
  if (hook)
    guarded([&] { hook(name); });
}

void PresetBarControl::OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod&)
{
  guarded(
      [&]
      {
        const int region = regionAt(x, y);
        const std::string cur = currentName();
        // Deletion takes two clicks on Delete while the same preset is current: the first stores
        // its name, the second removes it and re-reads the list. If the current preset changed
        // between the clicks, the names differ and the click arms the new one instead.
        if (region == kDelete)
        {
          // With no current preset the click does nothing, and an armed name stays armed.
          if (cur.empty())
            return;
          if (pendingDelete == cur)
          {
            pendingDelete.clear();
            call(hooks.remove, cur);
            readList();
          }
          else
          {
            pendingDelete = cur;
          }
          markDirty();
          return;
        }
        // A click on any other region disarms a pending delete.
        if (!pendingDelete.empty())
        {
          pendingDelete.clear();
          markDirty();
        }
        switch (region)
        {
        case kPrevious:
          step(-1);
          break;
        case kNameBox:
          openList();
          break;
        case kNext:
          step(+1);
          break;
        case kSave:
          // Save overwrites the current preset under its own name; with none current it does
          // nothing.
          if (!cur.empty())
          {
            call(hooks.save, cur);
            markDirty();
          }
          break;
        case kSaveAs:
          promptForName();
          break;
        case kMenu:
          onMenu(layout()[kMenu - 1]);
          break;
        default:
          break;
        }
      });
}

void PresetBarControl::OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod&)
{
  guarded(
      [&]
      {
        const int region = regionAt(x, y);
        // Only a change of region does work, so moving within one region causes no redraw.
        if (region == hover)
          return;
        // Entering the bar from outside re-reads the list, so the arrows' colour and stepping see
        // presets added elsewhere without polling.
        if (hover == kNoRegion)
          readList();
        // Moving off Delete disarms it, so the second click must follow without leaving the
        // button.
        if (region != kDelete && hover == kDelete)
          pendingDelete.clear();
        hover = region;
        markDirty();
      });
}

void PresetBarControl::OnMouseOut()
{
  // When there is nothing to clear, no redraw is requested.
  if (hover == kNoRegion && pendingDelete.empty())
    return;
  hover = kNoRegion;
  pendingDelete.clear();
  markDirty();
}

void PresetBarControl::step(int direction)
{
  readList();
  const std::size_t n = names.size();
  if (n == 0)
    return;
  const std::string cur = currentName();
  const auto found = std::find(names.begin(), names.end(), cur);
  std::string target;
  if (found != names.end())
  {
    const std::size_t i = std::size_t(found - names.begin());
    // Wraps both ways: with three names and the current one at index 0, +1 loads index 1 and −1
    // loads (0 + 3 − 1) % 3 = 2, the last.
    target = names[direction > 0 ? (i + 1) % n : (i + n - 1) % n];
  }
  else
  {
    // A current name missing from the list, or none at all, starts from an end: −1 loads the last
    // name, +1 the first.
    target = direction <= 0 ? names.back() : names.front();
  }
  call(hooks.load, target);
  markDirty();
}

void PresetBarControl::openList()
{
  readList();
  // The names are copied so the chosen index maps to the list as shown, even if names is re-read
  // before the selection arrives.
  menuNames = names;
  IGraphics* g = GetUI();
  if (menuNames.empty() || !g)
    return;
  menu.Clear(true);
  const std::string cur = currentName();
  for (const std::string& name : menuNames)
  {
    menu.AddItem(name.c_str(), -1,
                 name == cur ? iplug::igraphics::IPopupMenu::Item::kChecked
                             : iplug::igraphics::IPopupMenu::Item::kNoFlags);
  }
  // The choice arrives later in OnPopupMenuSelection.
  g->CreatePopupMenu(*this, menu, layout()[kNameBox - 1], 0);
}

void PresetBarControl::OnPopupMenuSelection(iplug::igraphics::IPopupMenu* chosen, int)
{
  guarded(
      [&]
      {
        if (!chosen)
          return;
        const int index = chosen->GetChosenItemIdx();
        // A negative or out-of-range index is ignored.
        if (index < 0 || std::size_t(index) >= menuNames.size())
          return;
        const std::string name = menuNames[std::size_t(index)];
        call(hooks.load, name);
        markDirty();
      });
}

void PresetBarControl::promptForName()
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  const IRECT name = layout()[kNameBox - 1];
  // The prompt is centred on the name box and is at least 220 × scale wide, so it is wider than
  // the box when the box is narrower.
  const float halfWidth = 0.5f * std::max(kPromptWidth * style.scale, name.W());
  const IRECT entry(name.MW() - halfWidth, name.T, name.MW() + halfWidth, name.B);
  SetTextEntryLength(kNameEntryLength);
  // The prompt starts with the current name for editing; the result arrives in
  // OnTextEntryCompletion.
  g->CreateTextEntry(*this, style.textStyle, entry, currentName().c_str(), 0);
}

void PresetBarControl::OnTextEntryCompletion(const char* str, int)
{
  guarded(
      [&]
      {
        // Without a save hook the typed name is dropped.
        if (!str || !hooks.save)
          return;
        // A name that trimmedName leaves empty is not saved; after a save the list is re-read so
        // the new name can be stepped to.
        const std::string name = presets::trimmedName(str);
        if (name.empty())
          return;
        call(hooks.save, name);
        readList();
        markDirty();
      });
}

std::string PresetBarControl::fitted(IGraphics& g, const IText& textStyle, const std::string& text,
                                     float width)
{
  // Draw calls this every frame, so the last text, width and result are kept; a width change under
  // half a point reuses the result.
  if (text == fitKey && std::abs(width - fitWidth) < kFitTolerance)
    return fitResult;
  fitKey = text;
  fitWidth = width;
  if (measured(g, textStyle, text) <= width)
  {
    fitResult = text;
    return fitResult;
  }
  // Shortened candidates keep the first k characters and add "…"; the widest that fits wins.
  // Widths grow with k, so the search widens by doubling and then halves the interval: a long
  // name costs a few measurements of prefixes not much longer than the box holds.
  const std::vector<std::size_t> ends = characterEnds(text);
  const auto fits = [&](std::size_t k)
  {
    return measured(g, textStyle, text.substr(0, ends[k - 1]) + kEllipsis) <= width;
  };
  // The longest prefix worth trying is one character short of the whole text, which has just
  // measured too wide.
  const std::size_t most = ends.size() - 1; // the whole text does not fit
  std::size_t good = 0;                     // 0: no character fits
  std::size_t bad = most + 1;
  // Doubling: with ten characters where five fit, k = 1, 2 and 4 fit and 8 does not, giving good =
  // 4 and bad = 8.
  for (std::size_t k = 1; k <= most; k *= 2)
  {
    if (!fits(k))
    {
      bad = k;
      break;
    }
    good = k;
  }
  // Bisection keeps good fitting and bad not fitting; continuing the example, k = 6 fails and k =
  // 5 fits, so five characters are kept.
  while (bad - good > 1)
  {
    const std::size_t k = good + (bad - good) / 2;
    (fits(k) ? good : bad) = k;
  }
  // When not even one character fits next to kEllipsis, kEllipsis alone is shown.
  fitResult = good == 0 ? std::string(kEllipsis) : text.substr(0, ends[good - 1]) + kEllipsis;
  return fitResult;
}

void PresetBarControl::drawHamburger(IGraphics& g, const IRECT& r, bool hovered)
{
  // Draws three bars, 0.46 of the width wide and at least one point thick, spaced 0.21 of the
  // height apart; when hovered they use the text colour over the hover fill.
  if (hovered)
    g.FillRoundRect(style.hoverFill, r, kRadiusOfHeight * r.H());
  const IColor& colour = hovered ? style.textColour : style.dimColour;
  const float w = kBarWidth * r.W();
  const float t = std::max(kMinBarThickness, kBarThickness * r.H());
  const float cx = 0.5f * (r.L + r.R);
  const float cy = 0.5f * (r.T + r.B);
  for (const float y : {cy - kBarSpacing * r.H(), cy, cy + kBarSpacing * r.H()})
    g.FillRoundRect(colour, IRECT(cx - 0.5f * w, y - 0.5f * t, cx + 0.5f * w, y + 0.5f * t),
                    0.5f * t);
}

void PresetBarControl::Draw(IGraphics& g)
{
  guarded(
      [&]
      {
        // The list is read here on the first draw only; later reads come from hover and from
        // actions, so an idle bar does no list work per frame.
        if (!namesLoaded)
          readList();
        const std::string cur = currentName();
        const auto rects = layout();
        const float pad = padding();
        const IText& text = style.textStyle;

        g.FillRect(style.background, mRECT);
        g.FillRect(style.bottomLine, IRECT(mRECT.L, mRECT.B - kBottomLine, mRECT.R, mRECT.B));

        const IRECT& previous = rects[kPrevious - 1];
        // The title takes the space from the left inset to one pad before the previous arrow and
        // is skipped when that space is empty.
        const IRECT titleRect(mRECT.L + style.leftInset, mRECT.T, previous.L - pad, mRECT.B);
        if (!style.title.empty() && titleRect.L < titleRect.R)
          g.DrawText(text.WithAlign(EAlign::Near).WithFGColor(style.dimColour), style.title.c_str(),
                     titleRect);

        const auto field = [&](const IRECT& r, bool hoverShown, const IColor& outline)
        {
          const float radius = kRadiusOfHeight * r.H();
          g.FillRoundRect(style.fieldFill, r, radius);
          if (hoverShown)
            g.FillRoundRect(style.hoverFill, r, radius);
          g.DrawRoundRect(outline, r, radius, nullptr, kOutlineThickness);
        };
        const auto hovered = [&](int region)
        {
          return hover == region;
        };

        const IRECT& name = rects[kNameBox - 1];
        field(name, hovered(kNameBox), style.outline);
        const IRECT nameText(name.L + pad, name.T, name.R - pad, name.B);
        if (cur.empty())
        {
          g.DrawText(text.WithFGColor(style.dimColour), kNoPreset, nameText);
        }
        else
        {
          const bool modified = isModified();
          // The marker's width is taken out of the name's space first, so a shortened name still
          // shows kModifiedSuffix after it.
          const float suffixWidth = modified ? measured(g, text, kModifiedSuffix) : 0.f;
          const std::string shown =
              fitted(g, text, cur, nameText.W() - suffixWidth) + (modified ? kModifiedSuffix : "");
          g.DrawText(text.WithFGColor(style.textColour), shown.c_str(), nameText);
        }

        // With no presets both arrows are dimmed and show no hover.
        const IColor& arrow = hasNames ? style.textColour : style.dimColour;
        for (const int region : {int(kPrevious), int(kNext)})
        {
          const IRECT& r = rects[std::size_t(region - 1)];
          if (hovered(region) && hasNames)
            g.FillRoundRect(style.hoverFill, r, kRadiusOfHeight * r.H());
          const float cx = r.MW();
          const float cy = r.MH();
          const float hw = kArrowHalfWidth * r.W();
          const float hh = kArrowHalfHeight * r.H();
          if (region == kPrevious)
            g.FillTriangle(arrow, cx + hw, cy - hh, cx + hw, cy + hh, cx - hw, cy);
          else
            g.FillTriangle(arrow, cx - hw, cy - hh, cx - hw, cy + hh, cx + hw, cy);
        }

        const bool current = !cur.empty();
        const IRECT& save = rects[kSave - 1];
        // Save shows hover and a bright label only when a preset is current, since a click on it
        // does nothing otherwise.
        field(save, hovered(kSave) && current, style.outline);
        g.DrawText(text.WithFGColor(current ? style.textColour : style.dimColour), kSaveLabel,
                   save);

        const IRECT& saveAs = rects[kSaveAs - 1];
        field(saveAs, hovered(kSaveAs), style.outline);
        g.DrawText(text.WithFGColor(style.textColour), kSaveAsLabel, saveAs);

        // Delete shows as armed only while pendingDelete names the preset that is still current,
        // drawn in the warning colour with kArmedLabel.
        const bool armed = current && pendingDelete == cur;
        const IRECT& remove = rects[kDelete - 1];
        field(remove, hovered(kDelete) && current, armed ? style.warningColour : style.outline);
        const IColor& label =
            armed ? style.warningColour : (current ? style.textColour : style.dimColour);
        g.DrawText(text.WithFGColor(label), armed ? kArmedLabel : kDeleteLabel, remove);

        if (onMenu)
          drawHamburger(g, rects[kMenu - 1], hovered(kMenu));
      });
}

} // namespace telmarro::controls
