// The plug-in as seen by a host API: the idle timer that hands host-side parameter changes to the
// editor and then runs OnIdle, and the notifications that tell the host about edits.
#pragma once

#include "platform/iplug/IPluginBase.h"

#include <atomic>
#include <memory>

namespace iplug
{

class IPlugAPIBase : public IPluginBase
{
public:
  explicit IPlugAPIBase(const Config& config);
  ~IPlugAPIBase() override;

  // [main-thread] Every 20 ms: OnParamChangeUI for each parameter the host changed since the last
  // tick, then OnIdle.
  void OnIdleTick();
  virtual void OnIdle();

  // [any-thread] A value from the host: set, OnParamChange (host), and queued for the editor.
  void SetParameterValueFromHost(int paramIdx, double value);

  // [main-thread] Editor and plug-in edits, forwarded to the host.
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override;
  void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
  void EndInformHostOfParamChangeFromUI(int paramIdx) override;
  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;

protected:
  // [main-thread] What the host API does with an edit; nothing by default.
  virtual void InformHostOfParamChange(int paramIdx, double normalizedValue);
  virtual void BeginInformHostOfParamChange(int paramIdx);
  virtual void EndInformHostOfParamChange(int paramIdx);

private:
  std::unique_ptr<std::atomic<bool>[]> mChangedByHost; // set by the host's threads, taken by idle
};

} // namespace iplug
