// The fixed head of every factory block (IPlugAUFactory.h): the plug-in interface, Construct,
// Destruct, the storage and the plug-in built in it. Open and Close of every block live here.
// [main-thread]
#pragma once

#include "platform/iplug/AudioUnitABI.h"

namespace iplug
{

class IPlugAU;

struct IPlugAUFactoryHead
{
  au::AudioComponentPlugInInterface mInterface;
  IPlugAU* (*mConstruct)(void* storage, au::AudioComponentInstance instance);
  void (*mDestruct)(void* storage);
  void* mStorage;
  IPlugAU* mPlug; // null until Open succeeded and after Destruct
};

// Open and Close of every factory block. They return a status and never throw.
au::OSStatus IPlugAUFactoryOpen(void* self, au::AudioComponentInstance instance);
au::OSStatus IPlugAUFactoryClose(void* self);
// The plug-in in a block, null when it is not open.
IPlugAU* IPlugAUFactoryPlug(void* self);

} // namespace iplug
