// The idle driver's NDI step, through the built bundle as a host drives it: every idle tick runs
// the NDI sender under the instance's feed name while "NDI" is on and "Bypass" off.
#include "platform/iplug/AudioUnitABI.h"
#include "platform/ndi-runtime/NdiRuntimeProbe.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

namespace
{

using namespace iplug::au;
using ::tests::waitFor;

constexpr uint32_t kParamBypass = 0;
constexpr uint32_t kParamNdi = 1;
// One plug-in instance, opened through the bundle's factory.
class Instance
{
public:
  explicit Instance(void* library)
  {
    auto factory = reinterpret_cast<FactoryFunction>(dlsym(library, "Orvane_Factory"));
    const AudioComponentDescription description{kTypeEffect, fourCC("TmCv"), fourCC("Tlmr"), 0, 0};
    mPlug = factory != nullptr ? factory(&description) : nullptr;
    if (mPlug != nullptr && mPlug->Open(mPlug, this) != kNoErr)
      mPlug = nullptr;
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance()
  {
    if (mPlug != nullptr)
      mPlug->Close(mPlug);
  }

  bool open() const { return mPlug != nullptr; }
  OSStatus idle() { return method<IdleProc>(kIdleSelect)(mPlug); }
  OSStatus set(uint32_t id, float value)
  {
    return method<SetParameterProc>(kSetParameterSelect)(mPlug, id, kScopeGlobal, 0, value, 0);
  }

private:
  template <typename Proc>
  Proc method(int16_t selector)
  {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(mPlug->Lookup(selector)));
  }

  AudioComponentPlugInInterface* mPlug = nullptr;
};

class NdiSyncTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mRuntime = dlopen(ORVANE_BUNDLE_DIR "/Contents/Frameworks/libndi.dylib", RTLD_NOW);
    ASSERT_NE(mRuntime, nullptr) << dlerror();
    const auto entry =
        reinterpret_cast<NdiRuntimeProbeEntry>(dlsym(mRuntime, ndilib::kProbeSymbol));
    ASSERT_NE(entry, nullptr);
    mProbe = entry();
    mLibrary = dlopen(ORVANE_BUNDLE_DIR "/Contents/MacOS/Orvane", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(mLibrary, nullptr) << dlerror();
  }
  // The bundle stays loaded, as a host keeps it.
  void TearDown() override
  {
    if (mProbe != nullptr)
      mProbe->forget();
  }

  bool alive(const std::string& name)
  {
    NdiRuntimeSourceStats stats{};
    return mProbe->stats(name.c_str(), &stats) != 0 && stats.alive != 0;
  }
  bool becomes(const std::string& name, bool live)
  {
    return waitFor([&] { return alive(name) == live; });
  }

  void* mRuntime = nullptr;
  void* mLibrary = nullptr;
  const NdiRuntimeProbe* mProbe = nullptr;
};

TEST_F(NdiSyncTest, SourcesFollowTheSwitchesUnderTheirFeedNames)
{
  {
    Instance first(mLibrary);
    Instance second(mLibrary);
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());

    // "NDI" is on by default: the first tick starts each sender under a name of its own.
    EXPECT_EQ(first.idle(), kNoErr);
    ASSERT_TRUE(becomes("Orvane", true));
    EXPECT_EQ(second.idle(), kNoErr);
    ASSERT_TRUE(becomes("Orvane 2", true));
    EXPECT_EQ(mProbe->liveSources(), 2);

    // "Bypass" stops the sender and gives the name back; the next instance to ask takes it.
    ASSERT_EQ(first.set(kParamBypass, 1.0f), kNoErr);
    first.idle();
    EXPECT_FALSE(alive("Orvane"));
    ASSERT_EQ(second.set(kParamNdi, 0.0f), kNoErr);
    second.idle();
    EXPECT_FALSE(alive("Orvane 2"));
    ASSERT_EQ(second.set(kParamNdi, 1.0f), kNoErr);
    second.idle();
    ASSERT_TRUE(becomes("Orvane", true));

    ASSERT_EQ(first.set(kParamBypass, 0.0f), kNoErr);
    first.idle();
    ASSERT_TRUE(becomes("Orvane 2", true));
    for (int tick = 0; tick < 5; ++tick)
    {
      first.idle();
      second.idle();
    }
    EXPECT_EQ(mProbe->liveSources(), 2);
  }
  // Closing the instances stops both senders.
  EXPECT_EQ(mProbe->liveSources(), 0);
}

} // namespace
