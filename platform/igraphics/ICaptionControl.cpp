/*
 * Shows a parameter's display text and, on a click, lets the user pick a display text from a popup
 * menu or type a value. Both results are turned into normalised values and applied through
 * applyUserValue, which brackets the change as one host gesture. The text is rebuilt on every draw
 * from the parameter's current value.
 */
#include "platform/igraphics/ICaptionControl.h"

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"
#include "platform/iplug/WDL_String.h"

namespace iplug::igraphics
{

ICaptionControl::ICaptionControl(const IRECT& bounds, int paramIdx, const IText& text,
                                 const IColor& BGColor, bool showParamLabel)
    : ITextControl(bounds, "", text, BGColor)
    , mShowParamLabel(showParamLabel)
{
  SetParamIdx(paramIdx);
  // The control takes mouse input so that clicks reach OnMouseDown.
  mIgnoreMouse = false;
}

std::string ICaptionControl::captionText() const
{
  const IParam* param = GetParam();
  if (!param)
    return {};
  WDL_String display;
  param->GetDisplay(display);
  std::string s = display.Get();
  // Example: display "440" with label "Hz" gives "440 Hz"; an empty label adds nothing.
  if (mShowParamLabel && param->GetLabel()[0] != '\0')
    s += std::string(" ") + param->GetLabel();
  return s;
}

void ICaptionControl::Draw(IGraphics& g)
{
  // Rebuilding on each draw keeps the text in step with the parameter without caching.
  mStr = captionText();
  ITextControl::Draw(g);
}

void ICaptionControl::OnMouseDown(float, float, const IMouseMod& mod)
{
  const IParam* param = GetParam();
  // Only a left or right press opens a menu or an entry.
  if (!param || !GetUI() || !(mod.L || mod.R))
    return;
  if (param->NDisplayTexts() > 0)
  {
    mMenu.Clear();
    const double current = param->Value();
    for (int i = 0; i < param->NDisplayTexts(); ++i)
    {
      double value = 0.0;
      const char* text = param->GetDisplayTextAtIdx(i, &value);
      // An item is checked when its value equals the current value exactly.
      mMenu.AddItem(text, -1, value == current ? IPopupMenu::Item::kChecked : 0);
    }
    GetUI()->CreatePopupMenu(*this, mMenu, mRECT);
    return;
  }
  WDL_String display;
  param->GetDisplay(display);
  // The entry starts with the current display text.
  GetUI()->CreateTextEntry(*this, mText, mRECT, display.Get());
}

void ICaptionControl::OnPopupMenuSelection(IPopupMenu* menu, int)
{
  const IParam* param = GetParam();
  if (!menu || !param)
    return;
  double value = 0.0;
  // Only an index that yields a display text changes the value.
  if (param->GetDisplayTextAtIdx(menu->GetChosenItemIdx(), &value))
    applyUserValue(param->ToNormalized(value));
}

void ICaptionControl::OnTextEntryCompletion(const char* str, int)
{
  const IParam* param = GetParam();
  double value = 0.0;
  if (str && param && param->StringToValue(str, value))
    applyUserValue(param->ToNormalized(value));
  // Redraws whether the entry was accepted, rejected or cancelled.
  SetDirty(false);
}

void ICaptionControl::applyUserValue(double value)
{
  IGEditorDelegate* delegate = GetDelegate();
  if (!delegate)
    return;
  // Begin and End around the change make the host see one gesture.
  delegate->BeginInformHostOfParamChangeFromUI(GetParamIdx());
  SetValueFromUserInput(value);
  delegate->EndInformHostOfParamChangeFromUI(GetParamIdx());
}

} // namespace iplug::igraphics
