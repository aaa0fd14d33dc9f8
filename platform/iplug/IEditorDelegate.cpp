#include "platform/iplug/IEditorDelegate.h"

#include <algorithm>

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams)
    : mNParams(std::max(nParams, 0))
    , mParams(std::make_unique<IParam[]>(static_cast<size_t>(mNParams)))
{
}

IEditorDelegate::~IEditorDelegate() = default;

IParam* IEditorDelegate::GetParam(int paramIdx) const
{
  if (paramIdx < 0 || paramIdx >= mNParams)
    return nullptr;
  return &mParams[static_cast<size_t>(paramIdx)];
}

void IEditorDelegate::OnParentWindowResize(int, int) {}

void IEditorDelegate::OnParamChangeUI(int, EParamSource) {}

bool IEditorDelegate::ConstrainEditorResize(int&, int&) const
{
  return true;
}

void IEditorDelegate::BeginInformHostOfParamChangeFromUI(int) {}

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  if (IParam* param = GetParam(paramIdx))
    param->SetNormalized(normalizedValue);
}

void IEditorDelegate::EndInformHostOfParamChangeFromUI(int) {}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  if (IParam* param = GetParam(paramIdx))
  {
    if (normalized)
      param->SetNormalized(value);
    else
      param->Set(value);
  }
}

void IEditorDelegate::SetEditorSize(int width, int height)
{
  mEditorWidth = width;
  mEditorHeight = height;
}

} // namespace iplug
