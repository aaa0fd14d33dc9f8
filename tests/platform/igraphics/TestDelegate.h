// Delegates for surface tests: a record of what the surface told the host, an optional size
// constraint, and a few parameters.
#pragma once

#include "platform/igraphics/IGEditorDelegate.h"

#include <functional>
#include <string>
#include <vector>

namespace iplug::igraphics::test
{

// Records the host notifications ("begin 0", "send 0", "end 0") of any number of parameters.
class RecordingDelegate : public IGEditorDelegate
{
public:
  explicit RecordingDelegate(int nParams)
      : IGEditorDelegate(nParams)
  {
  }

  void BeginInformHostOfParamChangeFromUI(int idx) override
  {
    events.push_back("begin " + std::to_string(idx));
  }
  void SendParameterValueFromUI(int idx, double normalized) override
  {
    events.push_back("send " + std::to_string(idx));
    IGEditorDelegate::SendParameterValueFromUI(idx, normalized);
  }
  void EndInformHostOfParamChangeFromUI(int idx) override
  {
    events.push_back("end " + std::to_string(idx));
  }
  bool ConstrainEditorResize(int& w, int& h) const override
  {
    constrainCalls.emplace_back(w, h);
    return constrain ? constrain(w, h) : true;
  }

  std::vector<std::string> events;
  mutable std::vector<std::pair<int, int>> constrainCalls;
  std::function<bool(int&, int&)> constrain;
};

class TestDelegate : public RecordingDelegate
{
public:
  static constexpr int kParams = 3;
  enum
  {
    kGain,
    kMode,
    kSwitch
  };

  TestDelegate()
      : RecordingDelegate(kParams)
  {
    GetParam(kGain)->InitDouble("Gain", 0.0, -60.0, 12.0, 0.1, "dB");
    GetParam(kMode)->InitEnum("Mode", 0, {"Caller", "Listener"});
    GetParam(kSwitch)->InitBool("Switch", false);
  }
};

} // namespace iplug::igraphics::test
