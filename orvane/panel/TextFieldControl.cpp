/*
 * Shows a getter's text in a rounded box and edits it in a text entry opened by a left click.
 * IsDirty polls get and revealed each frame into shown and shownRevealed, which Draw reads.
 * OnMouseDown opens the entry with shown and keeps that text in entryOpenedWith, and completion
 * calls set only for a different text.
 */
#include "orvane/panel/TextFieldControl.h"

#include "orvane/panel/FittedText.h"
#include "platform/igraphics/IGraphics.h"

namespace stream_panel
{

namespace
{

using iplug::igraphics::EAlign;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::kNoValIdx;

constexpr float kCornerRadius = 5.f;
constexpr float kOutlineWidth = 1.f;
constexpr float kTextInset = 9.f;
constexpr float kSuffixWidth = 22.f;
const std::string kBullet = "\xE2\x80\xA2";

} // namespace

// A masked field given no maxBytes takes maxLength as its byte limit; an unmasked one keeps 0,
// which sets no byte limit.
TextFieldControl::TextFieldControl(IRECT bounds, IText valueText, IText entryText,
                                   std::function<std::string()> get,
                                   std::function<void(const std::string&)> set, int maxLength,
                                   bool masked, std::function<bool()> revealed, const char* suffix,
                                   int maxBytes)
    : IControl(bounds)
    , valueText(valueText)
    , entryText(entryText)
    , get(std::move(get))
    , set(std::move(set))
    , maxLength(maxLength)
    , maxBytes(maxBytes > 0 ? maxBytes
               : masked     ? maxLength
                            : 0)
    , masked(masked)
    , revealed(std::move(revealed))
    , suffix(suffix ? suffix : "")
{
}

TextFieldControl::~TextFieldControl() = default;

void TextFieldControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  IGraphics* g = GetUI();
  // Only a left click opens an entry, and not while another entry is open.
  if (!mod.L || !g || g->IsTextEntryOpen())
    return;
  SetTextEntryLength(maxLength);
  SetTextEntryMaxBytes(maxBytes);
  entryOpenedWith = shown;
  if (masked)
    g->CreateSecureTextEntry(*this, entryText, mRECT, shown.c_str(), kNoValIdx);
  else
    g->CreateTextEntry(*this, entryText, mRECT, shown.c_str(), kNoValIdx);
}

void TextFieldControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  IControl::OnMouseOver(x, y, mod);
  // Redraws to switch between the plain and the hover outline; false sends no value.
  SetDirty(false);
}

void TextFieldControl::OnMouseOut()
{
  IControl::OnMouseOut();
  SetDirty(false);
}

void TextFieldControl::OnTextEntryCompletion(const char* str, int)
{
  // An exception must not leave a callback of the drawing surface. The text the entry opened
  // with is what the field showed, which may stand for something else (a hidden passphrase):
  // committing it unchanged changes nothing.
  try
  {
    const bool changed = str && str != entryOpenedWith;
    entryOpenedWith.clear();
    if (changed && set)
      set(std::string(str));
  }
  catch (...)
  {
  }
  SetDirty(false);
}

std::string TextFieldControl::displayText() const
{
  if (!masked || shownRevealed)
    return shown;
  std::string bullets;
  // One bullet per byte: a 4-byte value draws four bullets.
  bullets.reserve(shown.size() * kBullet.size());
  for (size_t i = 0; i < shown.size(); ++i)
    bullets += kBullet;
  return bullets;
}

void TextFieldControl::Draw(IGraphics& g)
{
  g.FillRoundRect(boxFill, mRECT, kCornerRadius, &mBlend);
  g.DrawRoundRect(GetMouseIsOver() ? hoverOutline : outline, mRECT, kCornerRadius, &mBlend,
                  kOutlineWidth);
  IRECT textRect(mRECT.L + kTextInset, mRECT.T, mRECT.R - kTextInset, mRECT.B);
  if (!suffix.empty())
  {
    g.DrawText(valueText.WithAlign(EAlign::Far).WithFGColor(suffixColour), suffix.c_str(), textRect,
               &mBlend);
    // The suffix is drawn right-aligned across the whole text area; the value's area then loses
    // kSuffixWidth so that the two do not overlap.
    textRect.R -= kSuffixWidth;
  }
  drawFittedText(g, valueText, displayText(), textRect, &mBlend);
}

bool TextFieldControl::IsDirty()
{
  // Polled on every frame: a getter that fails keeps the last value and shows it masked.
  std::string value = shown;
  bool reveal = false;
  try
  {
    // If get throws, value stays the last shown text and reveal stays false; if only revealed
    // throws, the new value is still taken.
    value = get ? get() : std::string();
    reveal = revealed && revealed();
  }
  catch (...)
  {
  }
  // A reveal toggle alone still needs a redraw, as displayText switches between bullets and text.
  const bool revealChanged = reveal != shownRevealed;
  shownRevealed = reveal;
  if (value != shown)
  {
    shown = std::move(value);
    return true;
  }
  return revealChanged || IControl::IsDirty();
}

} // namespace stream_panel
