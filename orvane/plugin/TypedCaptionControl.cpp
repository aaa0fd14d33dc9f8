/*
 * A caption control that opens a text entry over itself on a left click or double click and hands
 * the typed text to sendTypedValue. Draw changes mText for one draw only: first the hover colour,
 * then the style chosen by shown, restoring the saved style after ITextControl::Draw so the stored
 * style never drifts from call to call. shown decides whether the whole caption fits or only its
 * part before kSecondReading is drawn.
 */
#include "orvane/plugin/TypedCaptionControl.h"

#include "orvane/panel/FittedText.h"
#include "orvane/plugin/SendTypedValue.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/WDL_String.h"

#include <utility>

namespace typed_value
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IRECT;
using iplug::igraphics::IText;

TypedCaptionControl::TypedCaptionControl(const IRECT& bounds, int paramIdx, const IText& text,
                                         const IColor& BGColor, bool showParamLabel,
                                         const IText& entryText)
    : ICaptionControl(bounds, paramIdx, text, BGColor, showParamLabel)
    , entryText(entryText)
{
}

TypedCaptionControl::~TypedCaptionControl() = default;

IRECT TypedCaptionControl::entryRect() const
{
  // The entry is centred on the box's vertical middle: with T 100 and B 140, midY is 120 and the
  // entry spans 111 to 129, even when the box is shorter than kEntryHeight.
  const float midY = 0.5f * (mRECT.T + mRECT.B);
  return IRECT(mRECT.L, midY - 0.5f * kEntryHeight, mRECT.R, midY + 0.5f * kEntryHeight);
}

TypedCaptionControl::Shown TypedCaptionControl::shown(const IGraphics& g, const IText& style,
                                                      const std::string& text, float width)
{
  const IText whole = stream_panel::shrunkToFit(g, style, text, width);
  // The whole text stays only when both hold: the shrunk size is at least kLeastSize of the
  // original (19 for a size of 20), and the shrunk text measures within width.
  if (whole.mSize >= style.mSize * kLeastSize && stream_panel::textWidth(g, whole, text) <= width)
    return {text, whole};
  // When kSecondReading is absent, find gives npos and substr keeps the whole text, which is then
  // shrunk as far as needed.
  const std::string value = text.substr(0, text.find(kSecondReading));
  return {value, stream_panel::shrunkToFit(g, style, value, width)};
}

void TypedCaptionControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  if (!mod.L)
    return;
  const iplug::IParam* param = GetParam();
  IGraphics* ui = GetUI();
  // An entry that is already open makes this return, so the second click of a double click opens
  // no second entry.
  if (!param || !ui || ui->IsTextEntryOpen())
    return;
  WDL_String display;
  // Prefills the entry with the current plain value's display text.
  param->GetDisplay(param->Value(), false, display, true);
  SetTextEntryLength(kEntryLength);
  ui->CreateTextEntry(*this, entryText, entryRect(), display.Get(), iplug::igraphics::kNoValIdx);
}

void TypedCaptionControl::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  OnMouseDown(x, y, mod);
}

void TypedCaptionControl::OnTextEntryCompletion(const char* str, int)
{
  // The typed text is passed on unparsed, and the entry's value index is not used.
  sendTypedValue(*this, GetParamIdx(), str, false);
  SetDirty(false, iplug::igraphics::kNoValIdx);
}

void TypedCaptionControl::Draw(IGraphics& g)
{
  // Saved because mText is overwritten below by the hover colour and the fitted style.
  const IText own = mText;
  if (mMouseIsOver)
    mText.mFGColor = entryText.mFGColor;
  Shown fitted = shown(g, mText, captionText(), mRECT.W());
  // The base draw reads mStr, so the chosen text must be in place before it runs.
  mStr = std::move(fitted.text);
  mText = fitted.style;
  ITextControl::Draw(g);
  mText = own;
}

} // namespace typed_value
