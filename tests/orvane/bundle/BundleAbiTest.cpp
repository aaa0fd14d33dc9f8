// Drives the built bundle as a host does: dlopen, the exported factory, Open, the selectors and
// Close, with nothing of the framework linked in.
#include "orvane/Version.h"
#include "platform/iplug/AudioUnitABI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace iplug::au;

namespace
{

// Renders of this many frames are expected to succeed in tests that never set the slice limit.
constexpr uint32_t kBlock = 512;
// Parameter ids run from 0 to 11, so id 12 is the first invalid one.
constexpr uint32_t kParamCount = 12;

// The host's input supplier: channel c, frame i carries (c + 1) * (i + 1) / 1024.
struct Source
{
  uint32_t channels = 2;
  int calls = 0;
  // A static member, so it can serve as a plain function pointer in RenderCallback, with refCon
  // pointing back at the Source. It fills as many buffers as the list carries; for example,
  // channel 1, frame 0 gets 2 × 1 / 1024 = 0.001953125.
  static OSStatus supply(void* refCon, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                         AudioBufferList* data)
  {
    auto* self = static_cast<Source*>(refCon);
    ++self->calls;
    for (uint32_t c = 0; c < data->numberBuffers; ++c)
    {
      auto* samples = static_cast<float*>(data->buffers[c].data);
      for (uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(c + 1) * static_cast<float>(i + 1) / 1024.0f;
    }
    return kNoErr;
  }
  // Every value is an integer divided by 1024, which is exact in float, so the tests can compare
  // pass-through output with exact equality.
  static float expected(uint32_t c, uint32_t i)
  {
    return static_cast<float>(c + 1) * static_cast<float>(i + 1) / 1024.0f;
  }
};

// Each test loads the bundle, makes an instance through its exported factory and opens it. All
// further talk goes through function pointers returned by Lookup, and TearDown closes the instance
// and unloads the library.
class Bundle : public ::testing::Test
{
protected:
  void SetUp() override
  {
    const std::string path = std::string(ORVANE_BUNDLE_DIR) + "/Contents/MacOS/Orvane";
    // Kept mapped after dlclose, so a leak checker still sees the bundle's static data.
    mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(mLibrary, nullptr) << dlerror();
    // The factory is found by its exported name only; nothing from the framework is linked into
    // the test.
    auto factory = reinterpret_cast<FactoryFunction>(dlsym(mLibrary, "Orvane_Factory"));
    ASSERT_NE(factory, nullptr);
    const AudioComponentDescription description{kTypeEffect, fourCC("TmCv"), fourCC("Tlmr"), 0, 0};
    mPlug = factory(&description);
    ASSERT_NE(mPlug, nullptr);
    // The fixture pointer is passed as the instance argument of Open.
    ASSERT_EQ(mPlug->Open(mPlug, this), kNoErr);
  }

  void TearDown() override
  {
    // mPlug stays null if SetUp stopped at an earlier assertion, and Close is then skipped.
    if (mPlug != nullptr)
    {
      EXPECT_EQ(mPlug->Close(mPlug), kNoErr);
    }
    if (mLibrary != nullptr)
      dlclose(mLibrary);
  }

  // Lookup returns a generic function pointer; it is cast through void(*)() to the signature given
  // as Proc. Proc must match the selector's real signature.
  template <typename Proc>
  Proc method(int16_t selector)
  {
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(mPlug->Lookup(selector)));
  }

  // Sets the stream format of element 0 in the given scope.
  OSStatus setFormat(uint32_t scope, double rate, uint32_t channels)
  {
    const StreamFormat format{rate, channels};
    return method<SetPropertyProc>(kSetPropertySelect)(mPlug, kPropStreamFormat, scope, 0, &format,
                                                       sizeof(format));
  }

  // Always sets both scopes, then returns the input scope's error if there is one, otherwise the
  // output scope's.
  OSStatus setFormats(double rate, uint32_t channels)
  {
    const OSStatus in = setFormat(kScopeInput, rate, channels);
    const OSStatus out = setFormat(kScopeOutput, rate, channels);
    return in != kNoErr ? in : out;
  }

  // A null source installs a null callback, which leaves the plug-in without an input supplier.
  void connect(Source* source)
  {
    const RenderCallback callback{source != nullptr ? &Source::supply : nullptr, source};
    ASSERT_EQ(method<SetPropertyProc>(kSetPropertySelect)(
                  mPlug, kPropSetRenderCallback, kScopeInput, 0, &callback, sizeof(callback)),
              kNoErr);
  }

  // The size passed is sizeof(T), so the type chosen at the call fixes the byte size the plug-in
  // sees.
  template <typename T>
  OSStatus setGlobal(uint32_t id, const T& value)
  {
    return method<SetPropertyProc>(kSetPropertySelect)(mPlug, id, kScopeGlobal, 0, &value,
                                                       sizeof(value));
  }

  OSStatus initialize() { return method<InitializeProc>(kInitializeSelect)(mPlug); }
  OSStatus uninitialize() { return method<UninitializeProc>(kUninitializeSelect)(mPlug); }

  // Renders into host-owned buffers of `channels` x frames.
  OSStatus render(uint32_t channels, uint32_t frames, std::vector<std::vector<float>>& out)
  {
    // Prefills with -7 so any sample the plug-in does not write stands out. max(frames, 1) keeps a
    // valid data pointer even for zero frames.
    out.assign(channels, std::vector<float>(std::max(frames, 1u), -7.0f));
    AudioBufferList list{};
    list.numberBuffers = channels;
    for (uint32_t c = 0; c < channels; ++c)
      list.buffers[c] = {1, frames * 4u, out[c].data()};
    uint32_t flags = 0;
    const AudioTimeStamp stamp{};
    return method<RenderProc>(kRenderSelect)(mPlug, &flags, &stamp, 0, frames, &list);
  }

  float parameter(uint32_t id)
  {
    // Starts at -1 so a call that writes nothing cannot pass for a real value.
    float value = -1.0f;
    EXPECT_EQ(method<GetParameterProc>(kGetParameterSelect)(mPlug, id, kScopeGlobal, 0, &value),
              kNoErr);
    return value;
  }

  OSStatus setParameter(uint32_t id, float value)
  {
    return method<SetParameterProc>(kSetParameterSelect)(mPlug, id, kScopeGlobal, 0, value, 0);
  }

  std::string text(uint32_t id, float value)
  {
    ParameterText text{id, value, {}};
    uint32_t size = sizeof(text);
    EXPECT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropParameterStringFromValue,
                                                          kScopeGlobal, 0, &text, &size),
              kNoErr);
    return text.text;
  }

  OSStatus valueOf(uint32_t id, const char* typed, float& value)
  {
    ParameterText text{id, 0.0f, {}};
    // Copies at most size - 1 bytes into zeroed storage, so the text always ends in a terminator.
    std::strncpy(text.text, typed, sizeof(text.text) - 1);
    uint32_t size = sizeof(text);
    const OSStatus status = method<GetPropertyProc>(kGetPropertySelect)(
        mPlug, kPropParameterValueFromString, kScopeGlobal, 0, &text, &size);
    // The value is copied out even on failure; callers check the returned status first.
    value = text.value;
    return status;
  }

  // Asks for the size and writability first, then fetches the bytes. The vector is trimmed to the
  // size the second call reports.
  std::vector<uint8_t> classInfo()
  {
    uint32_t size = 0;
    uint8_t writable = 0;
    EXPECT_EQ(method<GetPropertyInfoProc>(kGetPropertyInfoSelect)(
                  mPlug, kPropClassInfo, kScopeGlobal, 0, &size, &writable),
              kNoErr);
    // Must be writable, because restore sets the same property.
    EXPECT_EQ(writable, 1);
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropClassInfo, kScopeGlobal, 0,
                                                          bytes.data(), &size),
              kNoErr);
    bytes.resize(size);
    return bytes;
  }

  OSStatus restore(const std::vector<uint8_t>& bytes)
  {
    return method<SetPropertyProc>(kSetPropertySelect)(
        mPlug, kPropClassInfo, kScopeGlobal, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  void* mLibrary = nullptr;
  AudioComponentPlugInInterface* mPlug = nullptr;
};

} // namespace

TEST_F(Bundle, LookupMapsTheSelectorsAndNothingElse)
{
  // Every selector the plug-in serves must map to a function, and the gaps and out-of-range values
  // must map to null.
  for (int16_t selector : {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 14, 15, 16, 17, 18, 100})
    EXPECT_NE(mPlug->Lookup(selector), nullptr) << selector;
  for (int16_t selector : {0, 8, 12, 13, 19, 99, 101, -1, 32767})
    EXPECT_EQ(mPlug->Lookup(selector), nullptr) << selector;
  EXPECT_EQ(mPlug->reserved, nullptr);
}

TEST_F(Bundle, OffersNoFactoryPresetsAndTheTwoChannelLayouts)
{
  // Starts at 99 so a call that leaves count untouched fails the check.
  uint32_t count = 99;
  uint32_t size = sizeof(count);
  EXPECT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropFactoryPresets, kScopeGlobal, 0,
                                                        &count, &size),
            kNoErr);
  EXPECT_EQ(count, 0u);

  // Room for four layouts; the returned size must shrink to exactly two.
  ChannelInfo layouts[4]{};
  size = sizeof(layouts);
  ASSERT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropSupportedNumChannels,
                                                        kScopeGlobal, 0, layouts, &size),
            kNoErr);
  ASSERT_EQ(size, 2 * sizeof(ChannelInfo));
  EXPECT_EQ(layouts[0].inChannels, 1);
  EXPECT_EQ(layouts[0].outChannels, 1);
  EXPECT_EQ(layouts[1].inChannels, 2);
  EXPECT_EQ(layouts[1].outChannels, 2);

  double latency = -1.0;
  size = sizeof(latency);
  EXPECT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropLatency, kScopeGlobal, 0,
                                                        &latency, &size),
            kNoErr);
  EXPECT_EQ(latency, 0.0);
}

TEST_F(Bundle, RendersOnlyWhenInitializedWithinTheSliceLimit)
{
  std::vector<std::vector<float>> out;
  // Rendering before initialize is refused.
  EXPECT_EQ(render(2, kBlock, out), kUninitialized);

  // A slice so large that its byte size would wrap 32 bits is refused up front.
  EXPECT_EQ(setGlobal(kPropMaximumFramesPerSlice, uint32_t{1} << 30), kInvalidPropertyValue);
  // Zero frames per slice is refused, just like an oversized limit.
  EXPECT_EQ(setGlobal(kPropMaximumFramesPerSlice, uint32_t{0}), kInvalidPropertyValue);

  const uint32_t maxFrames = 1024;
  ASSERT_EQ(setGlobal(kPropMaximumFramesPerSlice, maxFrames), kNoErr);
  ASSERT_EQ(setFormats(48000.0, 2), kNoErr);
  ASSERT_EQ(initialize(), kNoErr);
  EXPECT_EQ(render(2, maxFrames, out), kNoErr);
  // One frame over the limit set before initialize is refused.
  EXPECT_EQ(render(2, maxFrames + 1, out), kTooManyFramesToProcess);
  // While initialized, the slice limit can no longer be changed.
  EXPECT_EQ(setGlobal(kPropMaximumFramesPerSlice, uint32_t{4096}), kCannotDoInCurrentContext);

  EXPECT_EQ(uninitialize(), kNoErr);
  // After uninitialize, rendering is refused again.
  EXPECT_EQ(render(2, kBlock, out), kUninitialized);
}

TEST_F(Bundle, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
  EXPECT_EQ(setFormat(kScopeOutput, 48000.0, 3), kFormatNotSupported);
  EXPECT_EQ(setFormat(kScopeInput, 48000.0, 0), kFormatNotSupported);
  EXPECT_EQ(setFormat(kScopeOutput, -1.0, 2), kFormatNotSupported);
  EXPECT_EQ(setFormat(kScopeGlobal, 48000.0, 2), kInvalidScope);

  ASSERT_EQ(setFormat(kScopeInput, 48000.0, 1), kNoErr);
  ASSERT_EQ(setFormat(kScopeOutput, 48000.0, 2), kNoErr);
  // Mono in with stereo out is accepted when set, but refused at initialize.
  EXPECT_EQ(initialize(), kFormatNotSupported);
  ASSERT_EQ(setFormat(kScopeOutput, 48000.0, 1), kNoErr);
  EXPECT_EQ(initialize(), kNoErr);

  EXPECT_EQ(setFormat(kScopeOutput, 48000.0, 1), kNoErr) << "the same format is no change";
  // While initialized, a real change of rate or channels is refused.
  EXPECT_EQ(setFormat(kScopeOutput, 44100.0, 1), kCannotDoInCurrentContext);
  EXPECT_EQ(setFormat(kScopeInput, 48000.0, 2), kCannotDoInCurrentContext);

  StreamFormat format{};
  uint32_t size = sizeof(format);
  ASSERT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropStreamFormat, kScopeInput, 0,
                                                        &format, &size),
            kNoErr);
  EXPECT_EQ(format.channels, 1u);
  EXPECT_EQ(format.sampleRate, 48000.0);
}

TEST_F(Bundle, PassesTheInputThroughForEachLayout)
{
  for (uint32_t channels : {1u, 2u})
  {
    SCOPED_TRACE(channels);
    Source source{channels};
    // Each pass uninitializes first, because the second pass changes the format, which an
    // initialized instance refuses. On the first pass the instance was never initialized and still
    // reports no error.
    ASSERT_EQ(uninitialize(), kNoErr);
    ASSERT_EQ(setFormats(44100.0, channels), kNoErr);
    connect(&source);
    ASSERT_EQ(initialize(), kNoErr);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(render(channels, kBlock, out), kNoErr);
    // One block render pulls the input exactly once.
    EXPECT_EQ(source.calls, 1);
    for (uint32_t c = 0; c < channels; ++c)
      for (uint32_t i = 0; i < kBlock; ++i)
        ASSERT_EQ(out[c][i], Source::expected(c, i)) << c << " " << i;
  }
}

TEST_F(Bundle, WithoutAnInputSupplierTheOutputIsSilent)
{
  ASSERT_EQ(setFormats(48000.0, 2), kNoErr);
  connect(nullptr);
  ASSERT_EQ(initialize(), kNoErr);
  std::vector<std::vector<float>> out;
  // A rendered 0.0 replaces the -7 prefill, which shows the plug-in wrote silence rather than
  // leaving the buffers untouched.
  ASSERT_EQ(render(2, kBlock, out), kNoErr);
  for (const auto& channel : out)
    for (uint32_t i = 0; i < kBlock; ++i)
      ASSERT_EQ(channel[i], 0.0f);
}

TEST_F(Bundle, HostBypassAndOfflineRenderingStillPassTheAudio)
{
  Source source;
  ASSERT_EQ(setFormats(48000.0, 2), kNoErr);
  connect(&source);
  ASSERT_EQ(initialize(), kNoErr);
  ASSERT_EQ(setGlobal(kPropBypassEffect, uint32_t{1}), kNoErr);
  ASSERT_EQ(setGlobal(kPropOfflineRender, uint32_t{1}), kNoErr);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(render(2, kBlock, out), kNoErr);
  // Last sample of channel 1: 2 × 512 / 1024 = 1.0, unchanged despite bypass and offline mode.
  EXPECT_EQ(out[1][kBlock - 1], Source::expected(1, kBlock - 1));
  uint32_t offline = 0;
  uint32_t size = sizeof(offline);
  ASSERT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropOfflineRender, kScopeGlobal, 0,
                                                        &offline, &size),
            kNoErr);
  EXPECT_EQ(offline, 1u);
}

TEST_F(Bundle, ListsTheTwelveParametersWithTheirInfo)
{
  uint32_t ids[16]{};
  uint32_t size = sizeof(ids);
  ASSERT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropParameterList, kScopeGlobal, 0,
                                                        ids, &size),
            kNoErr);
  // The size must shrink to 12 × 4 = 48 bytes.
  ASSERT_EQ(size, kParamCount * sizeof(uint32_t));

  struct Expected
  {
    const char* name;
    const char* unit;
    float min, max, defaultValue;
    uint32_t steps;
  };
  // The port has 65534 steps, one per integer from 1 to 65535. Parameters with 0 steps take any
  // value in their range.
  const Expected table[kParamCount] = {
      {"Bypass", "", 0, 1, 0, 1},
      {"NDI", "", 0, 1, 1, 1},
      {"NDI level", "dB", -60, 12, 0, 0},
      {"NDI buffer", "smp", 10, 1000, 40, 0},
      {"SRT", "", 0, 1, 0, 1},
      {"SRT mode", "", 0, 1, 0, 1},
      {"SRT codec", "", 0, 1, 0, 1},
      {"SRT bitrate", "", 0, 4, 0, 4},
      {"SRT port", "", 1, 65535, 9000, 65534},
      {"SRT latency", "ms", 20, 8000, 200, 0},
      {"SRT level", "dB", -60, 12, 0, 0},
      {"SRT buffer", "smp", 10, 1000, 40, 0},
  };
  for (uint32_t i = 0; i < kParamCount; ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_EQ(ids[i], i);
    ParameterInfo info{};
    size = sizeof(info);
    ASSERT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropParameterInfo, kScopeGlobal,
                                                          i, &info, &size),
              kNoErr);
    EXPECT_STREQ(info.name, table[i].name);
    EXPECT_STREQ(info.unit, table[i].unit);
    EXPECT_EQ(info.minValue, table[i].min);
    EXPECT_EQ(info.maxValue, table[i].max);
    EXPECT_EQ(info.defaultValue, table[i].defaultValue);
    EXPECT_EQ(info.stepCount, table[i].steps);
    // A fresh instance starts every parameter at its default.
    EXPECT_EQ(parameter(i), table[i].defaultValue);
  }
  ParameterInfo info{};
  size = sizeof(info);
  // Id 12 is one past the last parameter.
  EXPECT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropParameterInfo, kScopeGlobal,
                                                        kParamCount, &info, &size),
            kInvalidParameter);
}

TEST_F(Bundle, SetsParametersSnappedAndClamped)
{
  struct Case
  {
    uint32_t id;
    float set, expected;
  };
  // Traced cases: Bypass rounds 0.5 up to 1 and 0.49 down to 0, and id 5 clamps 7 to 1. Id 7
  // rounds 2.5 to 3, and the port clamps 0 to 1, clamps 70000 to 65535 and rounds 9000.4 to 9000.
  // Level clamps -100 to -60 but keeps -6.25, and latency clamps 10000 to 8000.
  const Case cases[] = {
      {0, 0.5f, 1.0f},     {0, 0.49f, 0.0f},        {5, 7.0f, 1.0f},       {7, 2.5f, 3.0f},
      {8, 0.0f, 1.0f},     {8, 70000.0f, 65535.0f}, {8, 9000.4f, 9000.0f}, {2, -100.0f, -60.0f},
      {2, -6.25f, -6.25f}, {9, 10000.0f, 8000.0f},
  };
  for (const Case& c : cases)
  {
    ASSERT_EQ(setParameter(c.id, c.set), kNoErr);
    EXPECT_EQ(parameter(c.id), c.expected) << c.id << " " << c.set;
  }
  EXPECT_EQ(setParameter(kParamCount, 1.0f), kInvalidParameter);
  // NaN is refused outright, and parameter 2 keeps the -6.25 from the earlier case.
  EXPECT_EQ(setParameter(2, __builtin_nanf("")), kInvalidPropertyValue);
  EXPECT_EQ(parameter(2), -6.25f);
}

TEST_F(Bundle, DisplayTextsAndTypedValues)
{
  struct Case
  {
    uint32_t id;
    float value;
    const char* text;
  };
  // Level at its -60 floor shows "-inf". Buffer texts give samples at the current rate: 40 at
  // 48000 is 40 × 48 = 1920, and 1000 is 48000.
  const Case cases[] = {
      {0, 0, "off"},      {0, 1, "on"},
      {2, -60, "-inf"},   {10, -59.9f, "-59.9"},
      {2, 0, "0.0"},      {3, 40, "40 ms \u00b7 1920"},
      {5, 0, "Caller"},   {5, 1, "Listener"},
      {6, 1, "PCM"},      {7, 0, "auto 192 kbps"},
      {7, 3, "160 kbps"}, {8, 9000, "9000"},
      {9, 200, "200"},    {11, 1000, "1000 ms \u00b7 48000"},
  };
  // Formats must be set before reading texts, because the buffer texts depend on the sample rate;
  // at 44100, 40 gives 40 × 44.1 = 1764.
  ASSERT_EQ(setFormats(48000.0, 2), kNoErr);
  for (const Case& c : cases)
    EXPECT_EQ(text(c.id, c.value), c.text) << c.id << " " << c.value;
  ASSERT_EQ(setFormats(44100.0, 2), kNoErr);
  EXPECT_EQ(text(3, 40), "40 ms \u00b7 1764");

  struct Typed
  {
    uint32_t id;
    const char* text;
    float value;
  };
  // Typed input is case-insensitive ("pcm") and ignores surrounding spaces (" 9001 "). It also
  // clamps ("99" becomes 12) and maps "-inf" to the -60 floor.
  const Typed typed[] = {
      {0, "on", 1},       {1, "off", 0}, {5, "Listener", 1},  {6, "PCM", 1},
      {6, "pcm", 1},      {7, "160", 3}, {7, "auto", 0},      {2, "-inf", -60},
      {2, "-6.5", -6.5f}, {2, "99", 12}, {8, " 9001 ", 9001}, {9, "200", 200},
  };
  for (const Typed& t : typed)
  {
    float value = -1.0f;
    EXPECT_EQ(valueOf(t.id, t.text, value), kNoErr) << t.text;
    EXPECT_EQ(value, t.value) << t.text;
  }
  float value = 0.0f;
  // An unknown word, a trailing unit, "nan" and an invalid id are all refused.
  EXPECT_EQ(valueOf(5, "Sideways", value), kInvalidPropertyValue);
  EXPECT_EQ(valueOf(2, "12dB", value), kInvalidPropertyValue);
  EXPECT_EQ(valueOf(2, "nan", value), kInvalidPropertyValue);
  EXPECT_EQ(valueOf(kParamCount, "1", value), kInvalidParameter);
}

TEST_F(Bundle, ClassInfoRoundTripsTheState)
{
  // Moves three parameters off their defaults so the saved state differs from a fresh one.
  ASSERT_EQ(setParameter(4, 1.0f), kNoErr);
  ASSERT_EQ(setParameter(8, 9100.0f), kNoErr);
  ASSERT_EQ(setParameter(10, -12.5f), kNoErr);
  const std::vector<uint8_t> saved = classInfo();
  ASSERT_FALSE(saved.empty());

  ASSERT_EQ(setParameter(4, 0.0f), kNoErr);
  ASSERT_EQ(setParameter(8, 1.0f), kNoErr);
  ASSERT_EQ(setParameter(10, 0.0f), kNoErr);
  ASSERT_EQ(restore(saved), kNoErr);
  EXPECT_EQ(parameter(4), 1.0f);
  EXPECT_EQ(parameter(8), 9100.0f);
  EXPECT_EQ(parameter(10), -12.5f);
  // Saving again after restore gives the same bytes.
  EXPECT_EQ(classInfo(), saved);

  // A damaged state is refused and changes nothing.
  ASSERT_EQ(setParameter(8, 1234.0f), kNoErr);
  // A 3-byte blob and a half-length copy are both refused.
  EXPECT_NE(restore(std::vector<uint8_t>{1, 2, 3}), kNoErr);
  EXPECT_NE(restore(std::vector<uint8_t>(saved.begin(), saved.begin() + saved.size() / 2)), kNoErr);
  // Parameter 8 keeps the 1234 it was given after the save, so neither failed restore changed any
  // state.
  EXPECT_EQ(parameter(8), 1234.0f);

  uint32_t size = 4;
  uint8_t tooSmall[4]{};
  EXPECT_NE(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropClassInfo, kScopeGlobal, 0,
                                                        tooSmall, &size),
            kNoErr);
  // A buffer that is too small fails, and the call reports the size actually needed.
  EXPECT_EQ(size, saved.size());
}

TEST_F(Bundle, RefusesUnknownPropertiesAndReadOnlyWrites)
{
  uint32_t size = 0;
  // The writability pointer may be null here.
  EXPECT_EQ(method<GetPropertyInfoProc>(kGetPropertyInfoSelect)(mPlug, 9999, kScopeGlobal, 0, &size,
                                                                nullptr),
            kInvalidProperty);
  EXPECT_EQ(setGlobal(kPropFactoryPresets, uint32_t{3}), kPropertyNotWritable);
  EXPECT_EQ(setGlobal(kPropLatency, 1.0), kPropertyNotWritable);
  // A one-byte value where a four-byte one is expected gets kParamErr.
  EXPECT_EQ(setGlobal(kPropBypassEffect, uint8_t{1}), kParamErr) << "wrong size";
  EXPECT_EQ(method<IdleProc>(kIdleSelect)(mPlug), kNoErr);
}

// A host without the editor sets the SRT texts as the editor's fields take them and reads the
// status lines the editor shows.
TEST_F(Bundle, EditorTextsAndOutputStatusThroughTheirProperties)
{
  // The field number goes in as the element, and the text is passed by length without a
  // terminator.
  const auto setText = [this](uint32_t field, const std::string& text)
  {
    return method<SetPropertyProc>(kSetPropertySelect)(mPlug, kPropEditorText, kScopeGlobal, field,
                                                       text.data(),
                                                       static_cast<uint32_t>(text.size()));
  };
  const auto contains = [](const std::vector<uint8_t>& bytes, const std::string& text)
  {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
  };

  // The host field takes a whole address apart: its port and latency go to their parameters.
  ASSERT_EQ(setText(kEditorTextSrtHost,
                    "srt://192.0.2.7:9100?latency=120000&streamid=from-url&passphrase=p%20in-url"),
            kNoErr);
  EXPECT_EQ(parameter(8), 9100.0f);
  // The address's latency=120000 becomes 120 in parameter 9, the address value divided by 1000.
  EXPECT_EQ(parameter(9), 120.0f);
  std::vector<uint8_t> state = classInfo();
  EXPECT_TRUE(contains(state, "192.0.2.7"));
  // The saved state keeps the host without its scheme. It takes the stream id and passphrase from
  // the query, with %20 decoded to a space.
  EXPECT_FALSE(contains(state, "srt://"));
  EXPECT_TRUE(contains(state, "from-url"));
  EXPECT_TRUE(contains(state, "p in-url"));
  // The other two are stored exactly as given.
  ASSERT_EQ(setText(kEditorTextSrtStreamId, " id%20 "), kNoErr);
  ASSERT_EQ(setText(kEditorTextSrtPassphrase, "0123456789 %41"), kNoErr);
  state = classInfo();
  // Texts set directly are not decoded, trimmed or changed in any way.
  EXPECT_TRUE(contains(state, " id%20 "));
  EXPECT_TRUE(contains(state, "0123456789 %41"));
  // The directly set stream id replaces the one taken from the address.
  EXPECT_FALSE(contains(state, "from-url"));

  const auto status = [this](uint32_t output, OutputStatus& out)
  {
    uint32_t size = sizeof(out);
    return method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropOutputStatus, kScopeGlobal,
                                                       output, &out, &size);
  };
  OutputStatus srt{};
  ASSERT_EQ(status(kOutputSrt, srt), kNoErr);
  EXPECT_EQ(srt.kind, 0);
  EXPECT_STREQ(srt.text, "Off");
  EXPECT_STREQ(srt.detail, "");
  // Parameter 0 is Bypass; while it is on, both outputs report Off with the same detail.
  ASSERT_EQ(setParameter(0, 1.0f), kNoErr);
  for (uint32_t output : {kOutputNdi, kOutputSrt})
  {
    OutputStatus shown{};
    ASSERT_EQ(status(output, shown), kNoErr);
    EXPECT_STREQ(shown.text, "Off");
    EXPECT_STREQ(shown.detail, "Orvane is bypassed");
    EXPECT_EQ(shown.dropouts, 0u);
  }

  // Neither is there for other fields, outputs or scopes; the texts cannot be read back.
  EXPECT_EQ(setText(3, "x"), kInvalidElement);
  EXPECT_EQ(status(2, srt), kInvalidElement);
  uint32_t size = sizeof(srt);
  EXPECT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropOutputStatus, kScopeInput,
                                                        kOutputSrt, &srt, &size),
            kInvalidScope);
  char text[64];
  size = sizeof(text);
  // The editor texts can be written but never read back.
  EXPECT_EQ(method<GetPropertyProc>(kGetPropertySelect)(mPlug, kPropEditorText, kScopeGlobal,
                                                        kEditorTextSrtPassphrase, text, &size),
            kInvalidProperty);
  uint8_t writable = 0;
  EXPECT_EQ(method<GetPropertyInfoProc>(kGetPropertyInfoSelect)(
                mPlug, kPropEditorText, kScopeGlobal, kEditorTextSrtHost, &size, &writable),
            kNoErr);
  EXPECT_EQ(writable, 1);
  EXPECT_EQ(method<GetPropertyInfoProc>(kGetPropertyInfoSelect)(
                mPlug, kPropOutputStatus, kScopeGlobal, kOutputNdi, &size, &writable),
            kNoErr);
  // The status is fixed-size and read-only.
  EXPECT_EQ(size, sizeof(OutputStatus));
  EXPECT_EQ(writable, 0);
}

TEST(BundleEntry, TheOlderEntryOpensLooksUpAndCloses)
{
  const std::string path = std::string(ORVANE_BUNDLE_DIR) + "/Contents/MacOS/Orvane";
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<EntryFunction>(dlsym(library, "Orvane_Entry"));
  ASSERT_NE(entry, nullptr);

  AudioComponentPlugInInterface* plug = nullptr;
  // Open through the older entry takes a null instance and returns the new one through the third
  // argument.
  ASSERT_EQ(entry(kEntryOpenSelect, nullptr, &plug), kNoErr);
  ASSERT_NE(plug, nullptr);
  ComponentMethod idle = nullptr;
  EXPECT_EQ(entry(kIdleSelect, plug, &idle), kNoErr);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(reinterpret_cast<IdleProc>(reinterpret_cast<void (*)()>(idle))(plug), kNoErr);
  ComponentMethod none = nullptr;
  // Selector 12 has no function, so the call fails and leaves the output null.
  EXPECT_NE(entry(12, plug, &none), kNoErr);
  EXPECT_EQ(none, nullptr);
  // A null output pointer for open is refused with kParamErr.
  EXPECT_EQ(entry(kEntryOpenSelect, nullptr, nullptr), kParamErr);
  EXPECT_EQ(entry(kEntryCloseSelect, plug, nullptr), kNoErr);
  // RTLD_NODELETE keeps the library mapped even after this call.
  dlclose(library);
}

// The property list is written by the build from the same version as the plug-in's code: the
// version texts and the component's version number, which is the framework's packing of it.
TEST(BundleInfo, ThePropertyListCarriesTheBuiltVersion)
{
  std::ifstream in(std::string(ORVANE_BUNDLE_DIR) + "/Contents/Info.plist");
  ASSERT_TRUE(in) << "no Info.plist in the bundle";
  const std::string plist{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string version = orvane::kVersion;
  for (const std::string& entry :
       {"<key>CFBundleShortVersionString</key><string>" + version + "</string>",
        "<key>CFBundleVersion</key><string>" + version + "</string>",
        "<key>version</key><integer>" + std::to_string(orvane::kVendorVersion) + "</integer>"})
    EXPECT_NE(plist.find(entry), std::string::npos) << entry;
  // No '@' may remain anywhere in the file.
  EXPECT_EQ(plist.find('@'), std::string::npos) << "a placeholder was left unfilled";

  unsigned major = 0, minor = 0, patch = 0;
  char rest = 0;
  // The return value is 3 only if the version is exactly three numbers with nothing after them;
  // any trailing character would fill `rest` and make it 4.
  ASSERT_EQ(std::sscanf(orvane::kVersion, "%u.%u.%u%c", &major, &minor, &patch, &rest), 3);
  // The version is packed as major << 16 | minor << 8 | patch; for example, 1.2.3 gives 0x010203,
  // which is 66051.
  EXPECT_EQ(orvane::kVendorVersion, static_cast<int>(major << 16 | minor << 8 | patch));
}
