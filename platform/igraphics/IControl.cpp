/*
 * Implements the shared behaviour of controls: one value slot made at construction, values clamped
 * to 0..1, a dirty flag and parameter sync through the surface's delegate. Attach links the
 * control to its surface and copies the bound parameters' normalised values before running the
 * OnAttached, OnInit and OnResize hooks. A user change goes through SetValue and then
 * SetDirty(true), which sends values to the delegate and runs the action function; a delegate
 * change only redraws.
 */
#include "platform/igraphics/IControl.h"

#include "platform/igraphics/IGEditorDelegate.h"
#include "platform/igraphics/IGraphics.h"

namespace iplug::igraphics
{

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT(bounds)
    , mTargetRECT(bounds)
    , mVals{{paramIdx, 0.0}}
    , mActionFunc(std::move(action))
{
}

IControl::~IControl() = default;

void IControl::OnMouseDown(float, float, const IMouseMod&) {}

void IControl::OnMouseUp(float, float, const IMouseMod&) {}

void IControl::OnMouseDrag(float, float, float, float, const IMouseMod&) {}

void IControl::OnMouseDblClick(float, float, const IMouseMod&)
{
  if (GetParamIdx() != kNoParameter)
    SetValueToDefault();
}

void IControl::OnMouseWheel(float, float, const IMouseMod&, float) {}

void IControl::OnMouseOver(float, float, const IMouseMod&)
{
  // Redraws only when the pointer first enters, not on every move.
  const bool was = mMouseIsOver;
  mMouseIsOver = true;
  if (!was)
    SetDirty(false);
}

void IControl::OnMouseOut()
{
  if (mMouseIsOver)
    SetDirty(false);
  mMouseIsOver = false;
}

void IControl::OnPopupMenuSelection(IPopupMenu*, int) {}

void IControl::OnTextEntryCompletion(const char*, int) {}

// With triggerAction, kNoValIdx sends every bound value and any other index sends just that one;
// unbound slots, and all slots when detached, are skipped. The action function runs whenever
// triggerAction is set, even with no delegate.
void IControl::SetDirty(bool triggerAction, int valIdx)
{
  mDirty = true;
  if (!triggerAction)
    return;
  IGEditorDelegate* delegate = GetDelegate();
  for (int i = 0; i < NVals(); ++i)
  {
    if ((valIdx == kNoValIdx || valIdx == i) && mVals[i].idx != kNoParameter && delegate)
      delegate->SendParameterValueFromUI(mVals[i].idx, mVals[i].value);
  }
  if (mActionFunc)
    mActionFunc(this);
}

void IControl::SetValue(double value, int valIdx)
{
  // Example: 1.3 is stored as 1.0; an index outside the slots is ignored.
  if (valIdx >= 0 && valIdx < NVals())
    mVals[valIdx].value = std::clamp(value, 0.0, 1.0);
}

double IControl::GetValue(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[valIdx].value : 0.0;
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
  // Comparing with the clamped value avoids a redraw when nothing changes: 1.5 against a stored
  // 1.0 does nothing.
  if (GetValue(valIdx) != std::clamp(value, 0.0, 1.0))
  {
    SetValue(value, valIdx);
    SetDirty(false);
  }
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
  SetValue(value, valIdx);
  SetDirty(true, valIdx);
}

void IControl::SetValueToDefault(int valIdx)
{
  for (int i = 0; i < NVals(); ++i)
  {
    if (valIdx != kNoValIdx && valIdx != i)
      continue;
    if (const IParam* param = GetParam(i))
      SetValueFromUserInput(param->GetDefault(true), i);
  }
}

int IControl::GetParamIdx(int valIdx) const
{
  return valIdx >= 0 && valIdx < NVals() ? mVals[valIdx].idx : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
  if (valIdx >= 0 && valIdx < NVals())
    mVals[valIdx].idx = paramIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
  IGEditorDelegate* delegate = GetDelegate();
  const int idx = GetParamIdx(valIdx);
  // Null when the control is detached or the slot is unbound.
  return delegate && idx != kNoParameter ? delegate->GetParam(idx) : nullptr;
}

void IControl::Hide(bool hide)
{
  // Redraws only when visibility actually changes.
  if (mHide != hide)
    SetDirty(false);
  mHide = hide;
}

IGEditorDelegate* IControl::GetDelegate() const
{
  return mGraphics ? mGraphics->GetDelegate() : nullptr;
}

void IControl::Attach(IGraphics& graphics, int tag, const char* group)
{
  mGraphics = &graphics;
  mTag = tag;
  mGroup = group ? group : "";
  // Parameter values are copied before the hooks, so OnInit and OnResize see them.
  for (int i = 0; i < NVals(); ++i)
  {
    if (const IParam* param = GetParam(i))
      SetValue(param->GetNormalized(), i);
  }
  OnAttached();
  OnInit();
  OnResize();
}

} // namespace iplug::igraphics
