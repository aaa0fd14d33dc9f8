// The wrapper's host calls with a plug-in that throws where it can: no exception may reach the
// host; each call reports an error status instead, and the instance stays usable.
#include "platform/iplug/IPlugAU.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// Read by the constructor; the second test sets it only around its first Open and clears it before
// anything else is constructed.
bool gThrowInConstructor = false;

iplug::Config throwingConfig()
{
  iplug::Config config;
  config.nParams = 1;
  config.channelIOStr = "2-2";
  return config;
}

// Throws from its constructor when the flag is set, and always from rendering, saving state, idle
// and the parameter's display function.
class ThrowingPlug : public iplug::IPlugAU
{
public:
  explicit ThrowingPlug(const iplug::InstanceInfo& info)
      : IPlugAU(info, throwingConfig())
  {
    if (gThrowInConstructor)
      throw std::runtime_error("construct");
    GetParam(0)->InitDouble("Gain", 0.0, -1.0, 1.0, 0.1);
    // Set after InitDouble, so formatting this parameter's value as text throws.
    GetParam(0)->SetDisplayFunc([](double, WDL_String&) { throw std::runtime_error("text"); });
  }
  void ProcessBlock(iplug::sample**, iplug::sample**, int) override
  {
    throw std::runtime_error("render");
  }
  bool SerializeState(iplug::IByteChunk&) const override { throw std::runtime_error("save"); }
  void OnIdle() override { throw std::runtime_error("idle"); }
};

} // namespace

namespace iplug
{
// Builds the plug-in in memory the caller owns; an exception from the constructor is not caught
// here and passes to the caller.
ThrowingPlug* MakePlug(void* memory)
{
  return ::new (memory) ThrowingPlug(InstanceInfo{});
}
} // namespace iplug

#include "platform/iplug/IPlugAUFactory.h"

using namespace iplug::au;

namespace
{

// Turns the entry Lookup returns for a selector into the signature Proc; the caller must name the
// Proc that belongs to that selector.
template <typename Proc>
Proc method(AudioComponentPlugInInterface* plug, int16_t selector)
{
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(plug->Lookup(selector)));
}

} // namespace

TEST(AudioUnitWrapper, NoExceptionReachesTheHost)
{
  AudioComponentPlugInInterface* plug =
      iplug::IPlugAUFactory<ThrowingPlug, false>::Factory(nullptr);
  ASSERT_NE(plug, nullptr);
  // Open and Initialize must succeed first, so the throwing calls below reach a built instance.
  ASSERT_EQ(plug->Open(plug, nullptr), kNoErr);
  ASSERT_EQ(method<InitializeProc>(plug, kInitializeSelect)(plug), kNoErr);

  float left[16] = {};
  float right[16] = {};
  // Two buffers of one channel each, 16 floats or 64 bytes, matching the 16 frames asked of
  // render.
  AudioBufferList list{};
  list.numberBuffers = 2;
  list.buffers[0] = {1, sizeof(left), left};
  list.buffers[1] = {1, sizeof(right), right};
  uint32_t flags = 0;
  // ProcessBlock throws; the call must return a non-zero status instead.
  EXPECT_NE(method<RenderProc>(plug, kRenderSelect)(plug, &flags, nullptr, 0, 16, &list), kNoErr);

  uint32_t size = 0;
  // Each of these three calls must come back with an error status rather than let an exception
  // through.
  EXPECT_NE(method<GetPropertyInfoProc>(plug, kGetPropertyInfoSelect)(
                plug, kPropClassInfo, kScopeGlobal, 0, &size, nullptr),
            kNoErr);
  ParameterText text{0, 0.5f, {}};
  size = sizeof(text);
  EXPECT_NE(method<GetPropertyProc>(plug, kGetPropertySelect)(plug, kPropParameterStringFromValue,
                                                              kScopeGlobal, 0, &text, &size),
            kNoErr);
  EXPECT_NE(method<IdleProc>(plug, kIdleSelect)(plug), kNoErr);

  // Still usable afterwards.
  float value = 1.0f;
  // After the failures, a set and a get on parameter 0 still round-trip 0.5.
  EXPECT_EQ(method<SetParameterProc>(plug, kSetParameterSelect)(plug, 0, kScopeGlobal, 0, 0.5f, 0),
            kNoErr);
  EXPECT_EQ(method<GetParameterProc>(plug, kGetParameterSelect)(plug, 0, kScopeGlobal, 0, &value),
            kNoErr);
  EXPECT_EQ(value, 0.5f);
  EXPECT_EQ(plug->Close(plug), kNoErr);
}

TEST(AudioUnitWrapper, AFailedOpenReportsAndClosesCleanly)
{
  gThrowInConstructor = true;
  AudioComponentPlugInInterface* plug =
      iplug::IPlugAUFactory<ThrowingPlug, false>::Factory(nullptr);
  ASSERT_NE(plug, nullptr);
  // A constructor exception comes back from Open as kFailedInitialization, not as an exception.
  EXPECT_EQ(plug->Open(plug, nullptr), kFailedInitialization);
  gThrowInConstructor = false;
  EXPECT_EQ(method<InitializeProc>(plug, kInitializeSelect)(plug), kParamErr)
      << "no instance behind the block";
  EXPECT_EQ(plug->Close(plug), kNoErr);

  AudioComponentPlugInInterface* opened = nullptr;
  // Through the entry function, with the flag cleared, open gives a working instance, which close
  // then releases without a factory.
  EXPECT_EQ(iplug::IPlugAUEntry(&iplug::IPlugAUFactory<ThrowingPlug, false>::Factory,
                                kEntryOpenSelect, nullptr, &opened),
            kNoErr);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(iplug::IPlugAUEntry(nullptr, kEntryCloseSelect, opened, nullptr), kNoErr);
}
