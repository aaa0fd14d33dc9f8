/*
 * Default editor delegate. It owns a fixed array of parameters. Its host-facing hooks do nothing,
 * and it applies UI and delegate edits straight to the parameter. The editor's size is packed into
 * one 64-bit atomic so that width and height are always read as a pair.
 */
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
  // With no host behind this base, an edit from the UI only stores the value; an unknown index is
  // ignored.
  if (IParam* param = GetParam(paramIdx))
    param->SetNormalized(normalizedValue);
}

void IEditorDelegate::EndInformHostOfParamChangeFromUI(int) {}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  if (IParam* param = GetParam(paramIdx))
  {
    // A normalised value goes through the parameter's shape. A plain value is only snapped and
    // clamped.
    if (normalized)
      param->SetNormalized(value);
    else
      param->Set(value);
  }
}

namespace
{
constexpr int kHalfBits = 32;
constexpr uint64_t kLowHalf = 0xFFFFFFFFu;
} // namespace

void IEditorDelegate::SetEditorSize(int width, int height)
{
  // Each int is reinterpreted as 32 unsigned bits, so negatives round-trip. For example, 800x600
  // packs to 0x00000320'00000258, and a width of -1 becomes 0xFFFFFFFF in the high half.
  mEditorSize.store((uint64_t(uint32_t(width)) << kHalfBits) | uint64_t(uint32_t(height)),
                    std::memory_order_release);
}

void IEditorDelegate::GetEditorSize(int& width, int& height) const
{
  const uint64_t packed = mEditorSize.load(std::memory_order_acquire);
  // The int32_t cast restores the sign that SetEditorSize folded into the unsigned half.
  width = int32_t(uint32_t(packed >> kHalfBits));
  height = int32_t(uint32_t(packed & kLowHalf));
}

int IEditorDelegate::GetEditorWidth() const
{
  int w = 0;
  int h = 0;
  GetEditorSize(w, h);
  return w;
}

int IEditorDelegate::GetEditorHeight() const
{
  int w = 0;
  int h = 0;
  GetEditorSize(w, h);
  return h;
}

} // namespace iplug
