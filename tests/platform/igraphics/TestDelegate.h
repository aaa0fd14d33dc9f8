// A delegate for surface tests: a few parameters, a record of what the surface told the host,
// and an optional size constraint.
#pragma once

#include "platform/igraphics/IGEditorDelegate.h"

#include <functional>
#include <string>
#include <vector>

namespace iplug::igraphics::test
{

class TestDelegate : public IGEditorDelegate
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
      : IGEditorDelegate(kParams)
  {
    GetParam(kGain)->InitDouble("Gain", 0.0, -60.0, 12.0, 0.1, "dB");
    GetParam(kMode)->InitEnum("Mode", 0, {"Caller", "Listener"});
    GetParam(kSwitch)->InitBool("Switch", false);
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

} // namespace iplug::igraphics::test
