// The plug-in with a host that writes down what it is told ("begin 8", "send 8 9001", "end 8"),
// parameter values in plain units rounded to whole numbers.
#pragma once

#include "orvane/Orvane.h"
#include "platform/iplug/IParam.h"

#include <cmath>
#include <string>
#include <vector>

namespace orvane::test
{

inline iplug::InstanceInfo viewInstanceInfo()
{
  iplug::InstanceInfo info;
  info.cocoaViewFactoryClassName = "Orvane_View";
  return info;
}

class RecordedOrvane : public Orvane
{
public:
  RecordedOrvane()
      : Orvane(viewInstanceInfo())
  {
  }
  using iplug::IPlugProcessor::SetSampleRate;

  // Gestures begun and not yet ended, by parameter.
  std::vector<int> openGestures() const
  {
    std::vector<int> open;
    for (const std::string& line : host)
    {
      const int idx = std::stoi(line.substr(line.find(' ') + 1));
      if (line.starts_with("begin "))
        open.push_back(idx);
      else if (line.starts_with("end "))
        std::erase(open, idx);
    }
    return open;
  }

  std::vector<std::string> host;

protected:
  void BeginInformHostOfParamChange(int idx) override
  {
    host.push_back("begin " + std::to_string(idx));
  }
  void InformHostOfParamChange(int idx, double) override
  {
    host.push_back("send " + std::to_string(idx) + " " +
                   std::to_string(std::lround(GetParam(idx)->Value())));
  }
  void EndInformHostOfParamChange(int idx) override
  {
    host.push_back("end " + std::to_string(idx));
  }
};

} // namespace orvane::test
