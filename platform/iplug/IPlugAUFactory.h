// The factory behind a bundle's exported Orvane_Factory-style function: it returns a block from
// the C heap holding the plug-in interface (Open, Close, Lookup, reserved), then Construct and
// Destruct and the storage for one plug-in. Include it after the declaration of
// `iplug::MakePlug(void*)` for the plug-in class. [main-thread]
#pragma once

#include "platform/iplug/IPlugAU.h"
#include "platform/iplug/IPlugAUFactoryHead.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace iplug
{

template <class Plug, bool kCreateAUv3>
struct IPlugAUFactory
{
  static_assert(!kCreateAUv3, "only Audio Unit version 2 components are made here");

  IPlugAUFactoryHead mHead;
  alignas(Plug) unsigned char mStorage[sizeof(Plug)];

  static IPlugAU* Construct(void* storage, au::AudioComponentInstance) { return MakePlug(storage); }
  static void Destruct(void* storage) { static_cast<Plug*>(storage)->~Plug(); }

  // Returns the block, or null when the heap has no room.
  static au::AudioComponentPlugInInterface* Factory(const au::AudioComponentDescription*)
  {
    constexpr size_t kAlign = alignof(IPlugAUFactory);
    constexpr size_t kSize = (sizeof(IPlugAUFactory) + kAlign - 1) / kAlign * kAlign;
    void* memory =
        kAlign > alignof(std::max_align_t) ? std::aligned_alloc(kAlign, kSize) : std::malloc(kSize);
    if (memory == nullptr)
      return nullptr;
    auto* block = ::new (memory) IPlugAUFactory;
    block->mHead.mInterface.Open = &IPlugAUFactoryOpen;
    block->mHead.mInterface.Close = &IPlugAUFactoryClose;
    block->mHead.mInterface.Lookup = &IPlugAU::LookupMethod;
    block->mHead.mInterface.reserved = nullptr;
    block->mHead.mConstruct = &Construct;
    block->mHead.mDestruct = &Destruct;
    block->mHead.mStorage = block->mStorage;
    block->mHead.mPlug = nullptr;
    return &block->mHead.mInterface;
  }
};

} // namespace iplug
