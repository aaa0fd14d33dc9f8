// A stand-in bundle for the host's tests: the component ABI with three parameters, a pass-through
// render that pulls its input through the host's callback, a small state chunk, and a record of
// how the host drove it (written to $FAKE_PLUGIN_LOG on Close). $FAKE_PLUGIN_FAIL_RENDER=N makes
// the N-th render call fail.
#include "platform/iplug/AudioUnitABI.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace
{

namespace au = iplug::au;

// One parameter's description: items, when set, names each of the steps + 1 stepped values in
// order, so steps is the last valid item index.
struct Param
{
  const char* name;
  const char* unit;
  float min, max, def;
  uint32_t steps;
  const char* const* items;
};

const char* const kModeItems[] = {"Caller", "Listener"};
const char* const kSwitchItems[] = {"off", "on"};
const Param kParams[] = {
    {"Gain", "dB", -60, 12, 0, 0, nullptr},
    {"Mode", "", 0, 1, 0, 1, kModeItems},
    {"Switch", "", 0, 1, 1, 1, kSwitchItems},
};
constexpr uint32_t kParamCount = 3;
// The plug-in's own tag ('TCV1' stored little-endian), which the host looks for before it hands
// a state over; the values that follow it are this bundle's own.
constexpr char kStateTag[4] = {'1', 'V', 'C', 'T'};
// One byte per field, major in the highest: 0x01, 0x02, 0x03.
constexpr uint32_t kVersion = 0x010203; // 1.2.3

struct Plugin
{
  // Kept first so that a Plugin's address equals its iface's: me casts self straight to Plugin*,
  // and the factory hands out &iface.
  au::AudioComponentPlugInInterface iface;
  float values[kParamCount];
  double rate = 0;
  uint32_t channels = 0;
  uint32_t maxFrames = 0;
  uint32_t offline = 0;
  au::RenderCallback input{};
  bool initialized = false;
  // Counters for the log written by close; failRenderAt 0 means no render is made to fail.
  long idles = 0, renders = 0, failRenderAt = 0, initializes = 0, uninitializes = 0;
  long lateUninitialize = 0;
  // The plug-in's own buffer for the first input channel; 8192 floats matches the largest
  // maxFrames setProperty accepts.
  float input0[8192];
};

Plugin* me(void* self)
{
  return static_cast<Plugin*>(self);
}

au::OSStatus initialize(void* self)
{
  Plugin* p = me(self);
  // The host must set a stream format, a maximum slice size and a render callback before
  // initializing, or initialization fails.
  if (p->channels == 0 || p->maxFrames == 0 || !p->input.inputProc)
    return au::kFailedInitialization;
  p->initialized = true;
  ++p->initializes;
  return au::kNoErr;
}

au::OSStatus uninitialize(void* self)
{
  me(self)->initialized = false;
  ++me(self)->uninitializes;
  return au::kNoErr;
}

std::string itemOrNumber(uint32_t id, float v)
{
  const Param& param = kParams[id];
  // Stepped parameters print the item at the rounded value, e.g. Mode 1.0 gives "Listener" and
  // Switch 0.4 gives "off"; others print one decimal, so Gain -6 gives "-6.0".
  if (param.items)
    return param.items[int(std::lround(v))];
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", v);
  return text;
}

au::OSStatus getPropertyInfo(void*, uint32_t id, uint32_t, uint32_t, uint32_t* size, uint8_t* w)
{
  // w, when given, is always set to 1, even for the parameter list.
  if (w)
    *w = 1;
  // 12 bytes for the three ids, 16 for the state: the 4-byte tag plus three floats.
  if (id == au::kPropParameterList)
    *size = kParamCount * sizeof(uint32_t);
  else if (id == au::kPropClassInfo)
    *size = sizeof(kStateTag) + kParamCount * sizeof(float);
  else
    return au::kInvalidProperty;
  return au::kNoErr;
}

au::OSStatus getProperty(void* self, uint32_t id, uint32_t, uint32_t element, void* data,
                         uint32_t* size)
{
  Plugin* p = me(self);
  switch (id)
  {
  case au::kPropParameterList:
    for (uint32_t i = 0; i < kParamCount; ++i)
      static_cast<uint32_t*>(data)[i] = i;
    *size = kParamCount * sizeof(uint32_t);
    return au::kNoErr;
  case au::kPropParameterInfo:
  {
    if (element >= kParamCount)
      return au::kInvalidParameter;
    au::ParameterInfo info{};
    std::snprintf(info.name, sizeof(info.name), "%s", kParams[element].name);
    std::snprintf(info.unit, sizeof(info.unit), "%s", kParams[element].unit);
    info.minValue = kParams[element].min;
    info.maxValue = kParams[element].max;
    info.defaultValue = kParams[element].def;
    info.stepCount = kParams[element].steps;
    std::memcpy(data, &info, sizeof(info));
    *size = sizeof(info);
    return au::kNoErr;
  }
  case au::kPropParameterStringFromValue:
  {
    auto* t = static_cast<au::ParameterText*>(data);
    if (t->paramId >= kParamCount)
      return au::kInvalidParameter;
    std::snprintf(t->text, sizeof(t->text), "%s", itemOrNumber(t->paramId, t->value).c_str());
    return au::kNoErr;
  }
  case au::kPropParameterValueFromString:
  {
    auto* t = static_cast<au::ParameterText*>(data);
    if (t->paramId >= kParamCount)
      return au::kInvalidParameter;
    const Param& param = kParams[t->paramId];
    // strtof takes the leading number and ignores the rest: "-6 dB" gives -6, while "dB" fails
    // because end stays at the start.
    if (!param.items)
    {
      char* end = nullptr;
      t->value = std::strtof(t->text, &end);
      return end != t->text ? au::kNoErr : au::kInvalidPropertyValue;
    }
    for (uint32_t i = 0; i <= param.steps; ++i)
      if (std::strcmp(t->text, param.items[i]) == 0)
      {
        t->value = float(i);
        return au::kNoErr;
      }
    return au::kInvalidPropertyValue;
  }
  case au::kPropPluginVersion:
    if (*size < sizeof(uint32_t))
      return au::kParamErr;
    *static_cast<uint32_t*>(data) = kVersion;
    *size = sizeof(uint32_t);
    return au::kNoErr;
  case au::kPropClassInfo:
    // The state is the tag followed by the three values as raw floats, 16 bytes in all, the layout
    // setProperty reads back.
    std::memcpy(data, kStateTag, sizeof(kStateTag));
    std::memcpy(static_cast<uint8_t*>(data) + sizeof(kStateTag), p->values, sizeof(p->values));
    *size = sizeof(kStateTag) + sizeof(p->values);
    return au::kNoErr;
  default:
    return au::kInvalidProperty;
  }
}

au::OSStatus setProperty(void* self, uint32_t id, uint32_t scope, uint32_t, const void* data,
                         uint32_t size)
{
  Plugin* p = me(self);
  switch (id)
  {
  case au::kPropStreamFormat:
  {
    const auto* f = static_cast<const au::StreamFormat*>(data);
    // Scope is ignored, so input and output formats share rate and channels and the last one set
    // wins; only mono and stereo are taken.
    if (f->channels < 1 || f->channels > 2)
      return au::kFormatNotSupported;
    p->rate = f->sampleRate;
    p->channels = f->channels;
    (void)scope;
    return au::kNoErr;
  }
  case au::kPropMaximumFramesPerSlice:
    p->maxFrames = *static_cast<const uint32_t*>(data);
    return p->maxFrames <= 8192 ? au::kNoErr : au::kInvalidPropertyValue;
  case au::kPropSetRenderCallback:
    p->input = *static_cast<const au::RenderCallback*>(data);
    return au::kNoErr;
  case au::kPropOfflineRender:
    p->offline = *static_cast<const uint32_t*>(data);
    return au::kNoErr;
  case au::kPropClassInfo:
    // A state is accepted only at exactly 16 bytes beginning with the tag; otherwise the values
    // are left as they were.
    if (size != sizeof(kStateTag) + sizeof(p->values) ||
        std::memcmp(data, kStateTag, sizeof(kStateTag)) != 0)
      return au::kInvalidPropertyValue;
    std::memcpy(p->values, static_cast<const uint8_t*>(data) + sizeof(kStateTag),
                sizeof(p->values));
    return au::kNoErr;
  default:
    return au::kInvalidProperty;
  }
}

au::OSStatus getParameter(void* self, uint32_t id, uint32_t, uint32_t, float* value)
{
  if (id >= kParamCount)
    return au::kInvalidParameter;
  *value = me(self)->values[id];
  return au::kNoErr;
}

au::OSStatus setParameter(void* self, uint32_t id, uint32_t, uint32_t, float value, uint32_t)
{
  if (id >= kParamCount)
    return au::kInvalidParameter;
  me(self)->values[id] = value;
  return au::kNoErr;
}

// Passes the input through; the first channel comes in the plug-in's own buffer, the second in
// the host's (a null pointer asks for it), as a real plug-in may do either.
au::OSStatus render(void* self, uint32_t* flags, const au::AudioTimeStamp* ts, uint32_t,
                    uint32_t frames, au::AudioBufferList* io)
{
  Plugin* p = me(self);
  ++p->renders;
  if (!p->initialized)
    return au::kUninitialized;
  if (frames > p->maxFrames)
    return au::kTooManyFramesToProcess;
  if (p->failRenderAt && p->renders >= p->failRenderAt)
    return au::kCannotDoInCurrentContext;
  au::AudioBufferList in{};
  in.numberBuffers = p->channels;
  // The first channel offers input0 with room for frames floats (4 bytes each); the second has no
  // data, asking the host for its own buffer.
  in.buffers[0] = {1, frames * 4, p->input0};
  if (p->channels > 1)
    in.buffers[1] = {1, 0, nullptr};
  const au::OSStatus status =
      p->input.inputProc(p->input.inputProcRefCon, flags, ts, 0, frames, &in);
  if (status != au::kNoErr)
    return status;
  // Reads in.buffers[c].data after the callback, which holds the host's pointer for the second
  // channel; copies only as many channels as both lists have.
  for (uint32_t c = 0; c < p->channels && c < io->numberBuffers; ++c)
    std::memcpy(io->buffers[c].data, in.buffers[c].data, frames * sizeof(float));
  return au::kNoErr;
}

au::OSStatus idle(void* self)
{
  ++me(self)->idles;
  return au::kNoErr;
}

// Maps each selector to its function, or null for any other; the functions differ in signature, so
// each goes through the generic pointer type Any before the final cast.
au::ComponentMethod lookup(int16_t selector)
{
  using Any = void (*)();
  Any method = nullptr;
  switch (selector)
  {
  case au::kInitializeSelect:
    method = reinterpret_cast<Any>(&initialize);
    break;
  case au::kUninitializeSelect:
    method = reinterpret_cast<Any>(&uninitialize);
    break;
  case au::kGetPropertyInfoSelect:
    method = reinterpret_cast<Any>(&getPropertyInfo);
    break;
  case au::kGetPropertySelect:
    method = reinterpret_cast<Any>(&getProperty);
    break;
  case au::kSetPropertySelect:
    method = reinterpret_cast<Any>(&setProperty);
    break;
  case au::kGetParameterSelect:
    method = reinterpret_cast<Any>(&getParameter);
    break;
  case au::kSetParameterSelect:
    method = reinterpret_cast<Any>(&setParameter);
    break;
  case au::kRenderSelect:
    method = reinterpret_cast<Any>(&render);
    break;
  case au::kIdleSelect:
    method = reinterpret_cast<Any>(&idle);
    break;
  default:
    break;
  }
  return reinterpret_cast<au::ComponentMethod>(method);
}

au::OSStatus open(void* self, au::AudioComponentInstance)
{
  Plugin* p = me(self);
  for (uint32_t i = 0; i < kParamCount; ++i)
    p->values[i] = kParams[i].def;
  // atol of text that is not a number gives 0, which leaves failure off.
  if (const char* fail = std::getenv("FAKE_PLUGIN_FAIL_RENDER"))
    p->failRenderAt = std::atol(fail);
  return au::kNoErr;
}

au::OSStatus close(void* self)
{
  Plugin* p = me(self);
  // closedInitialized in the log is 1 when the host closed without uninitializing first.
  if (p->initialized)
    p->lateUninitialize = 1;
  if (const char* log = std::getenv("FAKE_PLUGIN_LOG"))
    if (std::FILE* f = std::fopen(log, "w"))
    {
      std::fprintf(f,
                   "rate=%g\nchannels=%u\nmaxFrames=%u\noffline=%u\nidles=%ld\nrenders=%ld\n"
                   "initializes=%ld\nuninitializes=%ld\nclosedInitialized=%ld\n",
                   p->rate, p->channels, p->maxFrames, p->offline, p->idles, p->renders,
                   p->initializes, p->uninitializes, p->lateUninitialize);
      std::fclose(f);
    }
  // The object came from malloc and placement new in the factory, so it is destroyed by hand and
  // its memory freed; nothing may touch p afterwards.
  p->~Plugin();
  std::free(p);
  return au::kNoErr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) au::AudioComponentPlugInInterface*
Orvane_Factory(const au::AudioComponentDescription*)
{
  void* memory = std::malloc(sizeof(Plugin));
  if (!memory)
    return nullptr;
  // Value-initialization zeroes every member without a default initializer, including values,
  // input0 and iface, before those initializers apply.
  Plugin* p = new (memory) Plugin();
  p->iface = {&open, &close, &lookup, nullptr};
  return &p->iface;
}
