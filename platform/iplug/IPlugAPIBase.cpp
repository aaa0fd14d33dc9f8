/*
 * Sits between a host API and the plug-in. Host writes may arrive on any thread: they set the
 * value, call OnParamChange and raise a per-parameter flag. The idle tick later turns each raised
 * flag into one OnParamChangeUI on the main thread. Edits from the editor or the delegate go the
 * other way, and the host is told through the protected hooks.
 */
#include "platform/iplug/IPlugAPIBase.h"

namespace iplug
{

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config)
    , mChangedByHost(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(NParams())))
{
}

IPlugAPIBase::~IPlugAPIBase() = default;

void IPlugAPIBase::OnIdleTick()
{
  for (int i = 0; i < NParams(); ++i)
  {
    // The exchange clears the flag as it reads it. Many host writes between two ticks therefore
    // produce a single UI notification, and a write that lands after the exchange is kept for the
    // next tick.
    if (mChangedByHost[static_cast<size_t>(i)].exchange(false, std::memory_order_acq_rel))
      OnParamChangeUI(i, kHost);
  }
  OnIdle();
}

void IPlugAPIBase::OnIdle() {}

void IPlugAPIBase::SetParameterValueFromHost(int paramIdx, double value)
{
  IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  param->Set(value);
  OnParamChange(paramIdx, kHost);
  // The flag is raised last, with release ordering, after the value is stored. An idle tick that
  // sees the flag also sees the value.
  mChangedByHost[static_cast<size_t>(paramIdx)].store(true, std::memory_order_release);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  if (GetParam(paramIdx) != nullptr)
    BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  param->SetNormalized(normalizedValue);
  // The host is told the value as stored after snapping and clamping, not the raw request.
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, kUI);
  OnParamChangeUI(paramIdx, kUI);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  if (GetParam(paramIdx) != nullptr)
    EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
  IParam* param = GetParam(paramIdx);
  if (param == nullptr)
    return;
  if (normalized)
    param->SetNormalized(value);
  else
    param->Set(value);
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  // The host is informed before the plug-in and the editor, the same order that
  // SendParameterValueFromUI uses.
  OnParamChange(paramIdx, kDelegate);
  OnParamChangeUI(paramIdx, kDelegate);
}

void IPlugAPIBase::InformHostOfParamChange(int, double) {}

void IPlugAPIBase::BeginInformHostOfParamChange(int) {}

void IPlugAPIBase::EndInformHostOfParamChange(int) {}

} // namespace iplug
