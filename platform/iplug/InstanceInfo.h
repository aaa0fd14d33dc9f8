// What the Audio Unit wrapper learns about one instance before the plug-in is constructed. Plain
// data; main thread.
#pragma once

#include <string>

namespace iplug
{

struct InstanceInfo
{
  std::string cocoaViewFactoryClassName; // the editor's view factory, e.g. "Orvane_View"
};

} // namespace iplug
