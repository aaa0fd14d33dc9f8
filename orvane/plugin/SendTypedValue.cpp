/*
 * Parses typed text against a parameter's range and sends it to the host as one begin, send and
 * end gesture. It then refreshes every control bound to that parameter.
 */
#include "orvane/plugin/SendTypedValue.h"

#include "orvane/plugin/TypedValue.h"
#include "platform/igraphics/IControl.h"
#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/iplug/IParam.h"

#include <optional>

namespace typed_value
{

bool sendTypedValue(iplug::igraphics::IControl& control, int paramIdx, const char* text,
                    bool allowK)
{
  if (paramIdx < 0 || !text)
    return false;
  iplug::igraphics::IGEditorDelegate* delegate = control.GetDelegate();
  const iplug::IParam* param = delegate ? delegate->GetParam(paramIdx) : nullptr;
  if (!param)
    return false;
  const std::optional<double> value =
      orvane::plugin::parseTypedValue(text, param->GetMin(), param->GetMax(), allowK);
  if (!value)
    return false;

  delegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  delegate->SendParameterValueFromUI(paramIdx, param->ToNormalized(*value));
  delegate->EndInformHostOfParamChangeFromUI(paramIdx);

  // Reads the parameter's normalized value back after the send rather than reusing the computed
  // one, so the controls show what the parameter now holds.
  const double normalized = param->GetNormalized();
  if (iplug::igraphics::IGraphics* ui = control.GetUI())
    ui->ForControlWithParam(paramIdx,
                            [normalized](iplug::igraphics::IControl& shown)
                            {
                              // SetValue and SetDirty(false) update each shown control without
                              // sending the value to the delegate again.
                              shown.SetValue(normalized, 0);
                              shown.SetDirty(false, iplug::igraphics::kNoValIdx);
                            });
  return true;
}

} // namespace typed_value
