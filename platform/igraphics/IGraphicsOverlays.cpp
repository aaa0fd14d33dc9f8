/*
 * Paints the text entry, popup menu and message box over the controls, using the look constants
 * from overlay_look. Drawing happens in control coordinates on a context that is already scaled.
 * Menu and button geometry comes from the same helpers that input handling uses,
 * GetPopupMenuLayout and MessageBoxButtonRects, so what is drawn lines up with what is hit. Each
 * drawer saves and restores the cairo state around its own clip.
 */
#include "platform/igraphics/IGraphics.h"

#include "platform/igraphics/IGraphicsOverlayLook.h"

#include <cairo.h>

#include <algorithm>
#include <string>

namespace iplug::igraphics
{

using namespace overlay_look;

// ---- overlays

void IGraphics::drawOverlays()
{
  // Later overlays paint over earlier ones, so a message box and its veil cover any menu or entry.
  if (mEntry)
    drawTextEntry();
  if (mMenu)
    drawPopupMenu();
  if (mMessageBox)
    drawMessageBox();
}

void IGraphics::drawPopupMenu()
{
  const PopupMenuLayout layout = GetPopupMenuLayout();
  // A menu with no items draws nothing, not even its frame.
  if (layout.items().empty())
    return;
  const IRECT& frame = layout.frame();
  FillRoundRect(kMenuFill, frame, kMenuRadius);
  const IPopupMenu& menu = *mMenu->menu;
  const IRECT& view = layout.viewport();
  // Items are clipped to the viewport, so one scrolled partly out of sight is cut off at the arrow
  // rows.
  cairo_save(mContext);
  cairo_rectangle(mContext, view.L, view.T, view.W(), view.H());
  cairo_clip(mContext);
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const IPopupMenu::Item& item = *menu.GetItem(i);
    const IRECT& r = layout.items()[size_t(i)];
    // Items wholly outside the viewport are skipped.
    if (!r.Intersects(view))
      continue;
    if (item.GetIsSeparator())
    {
      DrawLine(kMenuOutline, r.L + kMenuPadding, r.MH(), r.R - kMenuPadding, r.MH());
      continue;
    }
    if (i == mMenu->highlighted)
      FillRect(kMenuHighlight, r);
    const IColor colour = item.GetEnabled() ? kMenuText : kMenuDisabledText;
    if (item.GetChecked())
    {
      // The check mark is two strokes in the left padding, a short one down and a longer one up,
      // 1.5 wide.
      const float x = r.L + kMenuPadding * 0.5f;
      DrawLine(colour, x, r.MH(), x + 4.f, r.MH() + 4.f, nullptr, 1.5f);
      DrawLine(colour, x + 4.f, r.MH() + 4.f, x + 10.f, r.MH() - 4.f, nullptr, 1.5f);
    }
    // The text begins after the padding plus half the check column.
    DrawText(IText(kMenuTextSize, colour, kOverlayFont, EAlign::Near), item.GetText(),
             IRECT(r.L + kMenuPadding + kMenuCheckWidth * 0.5f, r.T, r.R - kMenuPadding, r.B));
  }
  cairo_restore(mContext);
  if (layout.scrolls())
  {
    // The arrows point the way there is more to see; one at its end is dimmed. A line parts
    // each from the items that scroll under it.
    const float half = kMenuArrowWidth / 2;
    const IRECT& up = layout.upArrow();
    const IRECT& down = layout.downArrow();
    // The arrow is kMenuArrowWidth wide and at most half that tall, or a third of the arrow row if
    // that is less: a row 12 high gives 4, so each triangle is 10 wide and 4 tall.
    const float h = std::min(half, up.H() / 3);
    // An arrow is lit only when there is more to scroll toward: up when the scroll is above 0,
    // down when it is below maxScroll.
    FillTriangle(layout.scroll() > 0.f ? kMenuText : kMenuDisabledText, up.MW() - half,
                 up.MH() + h / 2, up.MW() + half, up.MH() + h / 2, up.MW(), up.MH() - h / 2);
    FillTriangle(layout.scroll() < layout.maxScroll() ? kMenuText : kMenuDisabledText,
                 down.MW() - half, down.MH() - h / 2, down.MW() + half, down.MH() - h / 2,
                 down.MW(), down.MH() + h / 2);
    DrawLine(kMenuOutline, frame.L, view.T, frame.R, view.T);
    DrawLine(kMenuOutline, frame.L, view.B, frame.R, view.B);
  }
  DrawRoundRect(kMenuOutline, frame, kMenuRadius);
}

void IGraphics::drawTextEntry()
{
  const OpenEntry& e = *mEntry;
  FillRect(e.style.mTextEntryBGColor, e.bounds);
  DrawRect(kEntryOutline, e.bounds);
  const IText style = e.style.WithFGColor(e.style.mTextEntryFGColor).WithAlign(EAlign::Near);
  const std::string shown = e.entry.displayText();
  const IRECT inner = e.bounds.GetPadded(kEntryPadding, 0, -kEntryPadding, 0);
  // The caret and anchor positions are the drawn widths of the text before them.
  const float caretX = drawnAdvance(style, shown.substr(0, e.entry.displayCaret()));
  const float anchorX = drawnAdvance(style, shown.substr(0, e.entry.displayAnchor()));
  // Once the caret passes the inner width, all the text slides left so the caret stays at the
  // right edge: inner width 100 and caret at 130 give a shift of 30.
  const float shift = std::max(0.f, caretX - inner.W());
  cairo_save(mContext);
  cairo_rectangle(mContext, e.bounds.L, e.bounds.T, e.bounds.W(), e.bounds.H());
  cairo_clip(mContext);
  // A selection is filled only when the anchor and caret differ.
  if (anchorX != caretX)
    FillRect(kEntrySelection, IRECT(inner.L + std::min(anchorX, caretX) - shift, inner.T + 2.f,
                                    inner.L + std::max(anchorX, caretX) - shift, inner.B - 2.f));
  DrawText(style, shown.c_str(), inner.GetTranslated(-shift, 0));
  const float x = inner.L + caretX - shift;
  DrawLine(style.mFGColor, x, inner.MH() - 0.6f * style.mSize, x, inner.MH() + 0.6f * style.mSize);
  cairo_restore(mContext);
}

void IGraphics::drawMessageBox()
{
  const MessageBox& mb = *mMessageBox;
  // The veil dims the whole window behind the box.
  FillRect(kBoxVeil, IRECT(0, 0, float(mWidth), float(mHeight)));
  const IRECT box = messageBoxRect();
  FillRoundRect(kBoxFill, box, kMenuRadius * 2);
  DrawRoundRect(kMenuOutline, box, kMenuRadius * 2);
  const IText title(kBoxTitleSize, kMenuText, kOverlayFont, EAlign::Near, EVAlign::Top);
  DrawText(title, mb.title.c_str(),
           IRECT(box.L + kBoxPadding, box.T + kBoxPadding, box.R - kBoxPadding, box.B));
  const IText body(kBoxTextSize, kMenuText, kOverlayFont, EAlign::Near, EVAlign::Top);
  const float width = box.W() - 2 * kBoxPadding;
  // The body starts below the title, one title line at 1.4 times its size plus 4.
  float y = box.T + kBoxPadding + kBoxTitleSize * kBoxLineFactor + 4.f;
  std::string line;
  std::string word;
  // Greedy word wrap: the pending word joins the line unless that makes a non-empty line wider
  // than the box, in which case the line is drawn, y moves down a line and the word begins the
  // next one. A forced flush draws whatever line remains.
  const auto flush = [&](bool force)
  {
    IRECT m;
    const std::string candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && MeasureText(body, candidate.c_str(), m) > width)
    {
      DrawText(body, line.c_str(), IRECT(box.L + kBoxPadding, y, box.R - kBoxPadding, box.B));
      y += kBoxTextSize * kBoxLineFactor;
      line = word;
    }
    else
      line = candidate;
    word.clear();
    if (force && !line.empty())
      DrawText(body, line.c_str(), IRECT(box.L + kBoxPadding, y, box.R - kBoxPadding, box.B));
  };
  for (char ch : mb.text)
  {
    // Only spaces split words; any other character, newlines included, becomes part of a word.
    if (ch == ' ')
      flush(false);
    else
      word += ch;
  }
  flush(true);
  const auto buttons = MessageBoxButtons(mb.type);
  const std::vector<IRECT> rects = MessageBoxButtonRects();
  for (size_t i = 0; i < rects.size(); ++i)
  {
    // The highlighted button, the one Enter picks, is filled in the default colour.
    FillRoundRect(int(i) == mb.highlighted ? kButtonDefault : kButtonFill, rects[i], kMenuRadius);
    DrawText(IText(kBoxTextSize, kMenuText, kOverlayFont), buttons[i].first.c_str(), rects[i]);
  }
}

} // namespace iplug::igraphics
