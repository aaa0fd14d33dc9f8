/*
 * Adapts the plug-in to the audio unit component interface. IPlugAUEntry opens a factory block,
 * builds the plug-in in that block's storage, and returns method pointers from LookupMethod. Each
 * method runs through guarded, which finds the plug-in and turns any exception into kParamErr.
 * Property reads are built by getPropertyData, which both size queries and reads share. Initialize
 * allocates per-channel buffers from the current stream formats and maximum slice. Render then
 * pulls input through the host's render callback, converts it to samples, processes it, and writes
 * floats back. That callback is published through a sequence counter.
 */
#include "platform/iplug/IPlugAU.h"

#include "platform/iplug/IPlugAUFactoryHead.h"
#include "platform/iplug/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace iplug
{

using namespace au;

namespace
{

// Host audio buffers hold 32-bit floats, so this is the number of bytes per frame in each channel
// buffer.
constexpr uint32_t kFloatBytes = sizeof(float);
// The largest slice a host may ask for (about 20 s at 48 kHz); the buffers' byte sizes stay far
// inside 32 bits.
constexpr uint32_t kMaxFramesPerSliceLimit = 1u << 20;

// Copies `text` into `out` (capacity bytes incl. the terminator), cutting at a UTF-8 boundary.
void copyText(char* out, size_t capacity, const char* text)
{
  // With zero capacity nothing is written, not even a terminator.
  if (capacity == 0)
    return;
  // At most capacity - 1 bytes are copied, leaving room for the terminator. A 64-byte field holds
  // up to 63 bytes of text.
  const size_t length = utf8CutLength(text, capacity - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

template <typename T>
void appendValue(std::vector<uint8_t>& data, const T& value)
{
  // The object's raw bytes are appended in host byte order. Callers pass plain structs and
  // integers.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  data.insert(data.end(), bytes, bytes + sizeof(T));
}

template <typename T>
bool readValue(const void* data, uint32_t size, T& value)
{
  // The size must match exactly; a larger buffer is rejected as well.
  if (data == nullptr || size != sizeof(T))
    return false;
  std::memcpy(&value, data, sizeof(T));
  return true;
}

int scopeIndex(uint32_t scope)
{
  // Any scope that is not input is treated as output. Callers have already passed checkScope.
  return scope == kScopeInput ? kInput : kOutput;
}

// The ABI's methods: each finds the plug-in in the block and keeps every exception inside.
template <typename Operation>
OSStatus guarded(void* self, Operation&& operation)
{
  IPlugAU* plug = IPlugAUFactoryPlug(self);
  // There is no plug-in until the factory's Open has built one, and none after Close.
  if (plug == nullptr)
    return kParamErr;
  try
  {
    return operation(*plug);
  }
  catch (...)
  {
    // Exceptions must not unwind into the host's C calling code, so every failure becomes an error
    // status.
    return kParamErr;
  }
}

OSStatus initializeMethod(void* self)
{
  return guarded(self, [](IPlugAU& plug) { return plug.Initialize(); });
}

OSStatus uninitializeMethod(void* self)
{
  return guarded(self, [](IPlugAU& plug) { return plug.Uninitialize(); });
}

OSStatus getPropertyInfoMethod(void* self, uint32_t id, uint32_t scope, uint32_t element,
                               uint32_t* outDataSize, uint8_t* outWritable)
{
  return guarded(self, [&](IPlugAU& plug)
                 { return plug.GetPropertyInfo(id, scope, element, outDataSize, outWritable); });
}

OSStatus getPropertyMethod(void* self, uint32_t id, uint32_t scope, uint32_t element, void* outData,
                           uint32_t* ioDataSize)
{
  return guarded(self, [&](IPlugAU& plug)
                 { return plug.GetProperty(id, scope, element, outData, ioDataSize); });
}

OSStatus setPropertyMethod(void* self, uint32_t id, uint32_t scope, uint32_t element,
                           const void* inData, uint32_t inDataSize)
{
  return guarded(self, [&](IPlugAU& plug)
                 { return plug.SetProperty(id, scope, element, inData, inDataSize); });
}

OSStatus getParameterMethod(void* self, uint32_t id, uint32_t scope, uint32_t element,
                            float* outValue)
{
  return guarded(self,
                 [&](IPlugAU& plug) { return plug.GetParameter(id, scope, element, outValue); });
}

OSStatus setParameterMethod(void* self, uint32_t id, uint32_t scope, uint32_t element, float value,
                            uint32_t)
{
  return guarded(self, [&](IPlugAU& plug) { return plug.SetParameter(id, scope, element, value); });
}

OSStatus resetMethod(void* self, uint32_t, uint32_t)
{
  return guarded(self, [](IPlugAU& plug) { return plug.Reset(); });
}

OSStatus addPropertyListenerMethod(void* self, uint32_t id, PropertyListenerProc proc,
                                   void* userData)
{
  return guarded(self, [&](IPlugAU& plug) { return plug.AddPropertyListener(id, proc, userData); });
}

OSStatus removePropertyListenerMethod(void* self, uint32_t id, PropertyListenerProc proc)
{
  return guarded(self, [&](IPlugAU& plug)
                 { return plug.RemovePropertyListener(id, proc, true, nullptr); });
}

OSStatus removePropertyListenerWithUserDataMethod(void* self, uint32_t id,
                                                  PropertyListenerProc proc, void* userData)
{
  return guarded(self, [&](IPlugAU& plug)
                 { return plug.RemovePropertyListener(id, proc, false, userData); });
}

OSStatus renderMethod(void* self, uint32_t* ioActionFlags, const AudioTimeStamp* timeStamp,
                      uint32_t outputBus, uint32_t nFrames, AudioBufferList* ioData)
{
  return guarded(self, [&](IPlugAU& plug)
                 { return plug.Render(ioActionFlags, timeStamp, outputBus, nFrames, ioData); });
}

// Render notifications and scheduled parameter events are not offered.
OSStatus renderNotifyMethod(void* self, RenderCallbackProc, void*)
{
  // This still goes through guarded, so an instance that was never opened reports kParamErr.
  return guarded(self, [](IPlugAU&) { return kUnimplemented; });
}

OSStatus scheduleParametersMethod(void* self, const void*, uint32_t numEvents)
{
  // An empty schedule is accepted as doing nothing.
  return guarded(self, [&](IPlugAU&) { return numEvents == 0 ? kNoErr : kUnimplemented; });
}

OSStatus idleMethod(void* self)
{
  return guarded(self, [](IPlugAU& plug) { return plug.Idle(); });
}

template <typename Proc>
ComponentMethod method(Proc proc)
{
  // Through void (*)(), the generic function pointer type, as a host casts it back.
  return reinterpret_cast<ComponentMethod>(reinterpret_cast<void (*)()>(proc));
}

} // namespace

IPlugAU::IPlugAU(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config)
    , IPlugProcessor(config)
    , mInstanceInfo(info)
{
  // Both sides start at the default rate with the output channel count, and with at least one
  // channel even when there are no outputs.
  const int channels = std::max(MaxNChannels(kOutput), 1);
  for (StreamFormat& format : mFormat)
    format = {kDefaultSampleRate, static_cast<uint32_t>(channels)};
}

IPlugAU::~IPlugAU() = default;

ComponentMethod IPlugAU::LookupMethod(int16_t selector)
{
  // An unknown selector gives null, which IPlugAUEntry reports as kUnimplemented. Adding and
  // removing render notifications share one stub.
  switch (selector)
  {
  case kInitializeSelect:
    return method(&initializeMethod);
  case kUninitializeSelect:
    return method(&uninitializeMethod);
  case kGetPropertyInfoSelect:
    return method(&getPropertyInfoMethod);
  case kGetPropertySelect:
    return method(&getPropertyMethod);
  case kSetPropertySelect:
    return method(&setPropertyMethod);
  case kGetParameterSelect:
    return method(&getParameterMethod);
  case kSetParameterSelect:
    return method(&setParameterMethod);
  case kResetSelect:
    return method(&resetMethod);
  case kAddPropertyListenerSelect:
    return method(&addPropertyListenerMethod);
  case kRemovePropertyListenerSelect:
    return method(&removePropertyListenerMethod);
  case kRenderSelect:
    return method(&renderMethod);
  case kAddRenderNotifySelect:
  case kRemoveRenderNotifySelect:
    return method(&renderNotifyMethod);
  case kScheduleParametersSelect:
    return method(&scheduleParametersMethod);
  case kRemovePropertyListenerWithUserDataSelect:
    return method(&removePropertyListenerWithUserDataMethod);
  case kIdleSelect:
    return method(&idleMethod);
  default:
    return nullptr;
  }
}

OSStatus IPlugAU::Initialize()
{
  // Initializing a second time is a no-op that keeps the existing buffers.
  if (IsInitialized())
    return kNoErr;
  const int inputs = static_cast<int>(mFormat[kInput].channels);
  const int outputs = static_cast<int>(mFormat[kOutput].channels);
  // The input and output sample rates must agree, because the processor runs at a single rate.
  if (!LegalIO(inputs, outputs) || mFormat[kInput].sampleRate != mFormat[kOutput].sampleRate)
    return kFormatNotSupported;
  try
  {
    // Each channel gets mMaxFrames samples, and channel c starts at c * frames. With 512 frames
    // and two channels, that is 1024 samples, with the second channel starting at offset 512.
    const size_t frames = mMaxFrames;
    mInputFloats.assign(frames * static_cast<size_t>(inputs), 0.0f);
    mOutputFloats.assign(frames * static_cast<size_t>(outputs), 0.0f);
    mInputSamples.assign(frames * static_cast<size_t>(inputs), 0.0);
    mOutputSamples.assign(frames * static_cast<size_t>(outputs), 0.0);
    mInputPointers.resize(static_cast<size_t>(inputs));
    mOutputPointers.resize(static_cast<size_t>(outputs));
    for (size_t c = 0; c < mInputPointers.size(); ++c)
      mInputPointers[c] = mInputSamples.data() + c * frames;
    for (size_t c = 0; c < mOutputPointers.size(); ++c)
      mOutputPointers[c] = mOutputSamples.data() + c * frames;
  }
  catch (const std::bad_alloc&)
  {
    // On allocation failure the flag stays false, so Render keeps refusing.
    return kFailedInitialization;
  }
  // Render checks against these recorded sizes. Format and slice changes are refused while
  // initialized, so these sizes keep matching the buffers.
  mBufferChannels[kInput] = inputs;
  mBufferChannels[kOutput] = outputs;
  mBufferFrames = mMaxFrames;
  SetSampleRate(mFormat[kOutput].sampleRate);
  SetChannelConnections(kInput, inputs);
  SetChannelConnections(kOutput, outputs);
  OnReset();
  // The flag is set last, after buffers, rate, connections and reset are done.
  mInitialized.store(true, std::memory_order_release);
  return kNoErr;
}

OSStatus IPlugAU::Uninitialize()
{
  // The buffers are kept. Only the flag drops, so Render returns kUninitialized until the next
  // Initialize.
  mInitialized.store(false, std::memory_order_release);
  return kNoErr;
}

OSStatus IPlugAU::checkScope(uint32_t id, uint32_t scope, uint32_t element) const
{
  // Every property read or write passes through here first. The scope and element rules for each
  // id live only in this switch.
  switch (id)
  {
  case kPropStreamFormat:
    if (scope != kScopeInput && scope != kScopeOutput)
      return kInvalidScope;
    return element == 0 ? kNoErr : kInvalidElement;
  case kPropSetRenderCallback:
    if (scope != kScopeInput)
      return kInvalidScope;
    return element == 0 ? kNoErr : kInvalidElement;
  case kPropParameterInfo:
    if (scope != kScopeGlobal)
      return kInvalidScope;
    // The element is bounded before the cast, so a huge unsigned value cannot wrap to a negative
    // index.
    return element <= INT32_MAX && GetParam(static_cast<int>(element)) != nullptr
               ? kNoErr
               : kInvalidParameter;
  case kPropClassInfo:
  case kPropParameterList:
  case kPropLatency:
  case kPropSupportedNumChannels:
  case kPropMaximumFramesPerSlice:
  case kPropBypassEffect:
  case kPropFactoryPresets:
  case kPropCocoaUI:
  case kPropParameterStringFromValue:
  case kPropOfflineRender:
  case kPropParameterValueFromString:
  case kPropEditorText:
  case kPropOutputStatus:
  case kPropPluginVersion:
    return scope == kScopeGlobal ? kNoErr : kInvalidScope;
  default:
    return kInvalidProperty;
  }
}

// Building the data once serves both callers, so the size a host is told always equals the bytes
// it then receives.
OSStatus IPlugAU::getPropertyData(uint32_t id, uint32_t scope, uint32_t element,
                                  std::vector<uint8_t>& data)
{
  if (const OSStatus status = checkScope(id, scope, element); status != kNoErr)
    return status;
  switch (id)
  {
  case kPropClassInfo:
  {
    IByteChunk chunk;
    if (!SerializeState(chunk))
      return kCannotDoInCurrentContext;
    data.assign(chunk.GetData(), chunk.GetData() + chunk.Size());
    return kNoErr;
  }
  case kPropParameterList:
    for (int i = 0; i < NParams(); ++i)
      appendValue(data, static_cast<uint32_t>(i));
    return kNoErr;
  case kPropParameterInfo:
  {
    // checkScope has already shown that the element names a parameter, so this cannot be null.
    const IParam& param = *GetParam(static_cast<int>(element));
    ParameterInfo info{};
    copyText(info.name, sizeof(info.name), param.GetName());
    copyText(info.unit, sizeof(info.unit), param.GetLabel());
    info.minValue = static_cast<float>(param.GetMin());
    info.maxValue = static_cast<float>(param.GetMax());
    info.defaultValue = static_cast<float>(param.GetDefault());
    // For continuous parameters this is 0.
    info.stepCount = static_cast<uint32_t>(param.GetStepCount());
    info.flags = static_cast<uint32_t>(param.GetFlags());
    appendValue(data, info);
    return kNoErr;
  }
  case kPropStreamFormat:
    appendValue(data, mFormat[scopeIndex(scope)]);
    return kNoErr;
  case kPropLatency:
  {
    const double rate = GetSampleRate();
    // Latency is reported in seconds. For example, 256 samples at 48000 Hz is about 0.00533 s.
    // Before a rate is known, it reports 0.
    appendValue(data, rate > 0.0 ? GetLatency() / rate : 0.0);
    return kNoErr;
  }
  case kPropSupportedNumChannels:
    // One record per I/O configuration, with each count narrowed to 16 bits.
    for (const IOConfig& io : IOConfigs())
      appendValue(data,
                  ChannelInfo{static_cast<int16_t>(io.inputs), static_cast<int16_t>(io.outputs)});
    return kNoErr;
  case kPropMaximumFramesPerSlice:
    appendValue(data, mMaxFrames);
    return kNoErr;
  case kPropBypassEffect:
    appendValue(data, static_cast<uint32_t>(GetBypassed() ? 1 : 0));
    return kNoErr;
  case kPropSetRenderCallback:
    // This is read through the sequence counter, so the procedure and its context come from the
    // same write.
    appendValue(data, renderCallback());
    return kNoErr;
  case kPropFactoryPresets:
    appendValue(data, static_cast<uint32_t>(NPresets()));
    return kNoErr;
  case kPropCocoaUI:
  {
    // Without a UI or a factory class name, the property is reported as absent.
    if (!HasUI() || mInstanceInfo.cocoaViewFactoryClassName.empty())
      return kInvalidProperty;
    ViewInfo view{};
    const std::string executable = std::string("Contents/MacOS/") + GetPluginName();
    copyText(view.bundleExecutable, sizeof(view.bundleExecutable), executable.c_str());
    copyText(view.factoryClassName, sizeof(view.factoryClassName),
             mInstanceInfo.cocoaViewFactoryClassName.c_str());
    appendValue(data, view);
    return kNoErr;
  }
  case kPropOfflineRender:
    appendValue(data, static_cast<uint32_t>(GetRenderingOffline() ? 1 : 0));
    return kNoErr;
  case kPropParameterStringFromValue:
  case kPropParameterValueFromString:
    // These are in-out properties. Here only a blank record is produced, so a size query reports
    // the right size; GetProperty does the conversion itself.
    appendValue(data, ParameterText{});
    return kNoErr;
  case kPropOutputStatus:
  {
    OutputStatusText shown;
    // The element selects which status to report; an unknown one is rejected.
    if (!GetOutputStatus(element, shown))
      return kInvalidElement;
    OutputStatus status{};
    status.kind = static_cast<int32_t>(shown.kind);
    status.dropouts = shown.dropouts;
    copyText(status.text, sizeof(status.text), shown.text.c_str());
    copyText(status.detail, sizeof(status.detail), shown.detail.c_str());
    appendValue(data, status);
    return kNoErr;
  }
  case kPropPluginVersion:
    appendValue(data, static_cast<uint32_t>(GetPluginVersion()));
    return kNoErr;
  default:
    return kInvalidProperty;
  }
}

OSStatus IPlugAU::GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element,
                                  uint32_t* outDataSize, uint8_t* outWritable)
{
  // Editor text can only be written, so its info reports zero size and writable.
  if (id == kPropEditorText)
  {
    // Set only: it has no size to read.
    if (const OSStatus status = checkScope(id, scope, element); status != kNoErr)
      return status;
    if (outDataSize != nullptr)
      *outDataSize = 0;
    if (outWritable != nullptr)
      *outWritable = 1;
    return kNoErr;
  }
  std::vector<uint8_t> data;
  if (const OSStatus status = getPropertyData(id, scope, element, data); status != kNoErr)
    return status;
  if (outDataSize != nullptr)
    *outDataSize = static_cast<uint32_t>(data.size());
  if (outWritable != nullptr)
  {
    // This list matches the ids that SetProperty accepts, apart from editor text, which is handled
    // above.
    switch (id)
    {
    case kPropClassInfo:
    case kPropStreamFormat:
    case kPropMaximumFramesPerSlice:
    case kPropBypassEffect:
    case kPropSetRenderCallback:
    case kPropOfflineRender:
      *outWritable = 1;
      break;
    default:
      *outWritable = 0;
    }
  }
  return kNoErr;
}

OSStatus IPlugAU::GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* outData,
                              uint32_t* ioDataSize)
{
  if (ioDataSize == nullptr)
    return kParamErr;
  // The host fills in the parameter id and either the value or the text. The record is read,
  // converted and written back in place.
  if (id == kPropParameterStringFromValue || id == kPropParameterValueFromString)
  {
    if (const OSStatus status = checkScope(id, scope, element); status != kNoErr)
      return status;
    ParameterText text{};
    if (outData == nullptr || *ioDataSize < sizeof(text))
      return kParamErr;
    std::memcpy(&text, outData, sizeof(text));
    const IParam* param =
        text.paramId <= INT32_MAX ? GetParam(static_cast<int>(text.paramId)) : nullptr;
    if (param == nullptr)
      return kInvalidParameter;
    if (id == kPropParameterStringFromValue)
    {
      WDL_String display;
      param->GetDisplay(static_cast<double>(text.value), false, display);
      copyText(text.text, sizeof(text.text), display.Get());
    }
    else
    {
      // The terminator is forced because the host's text may fill the whole field.
      text.text[sizeof(text.text) - 1] = '\0';
      double value = 0.0;
      if (!param->StringToValue(text.text, value))
        return kInvalidPropertyValue;
      text.value = static_cast<float>(value);
    }
    std::memcpy(outData, &text, sizeof(text));
    *ioDataSize = sizeof(text);
    return kNoErr;
  }

  std::vector<uint8_t> data;
  if (const OSStatus status = getPropertyData(id, scope, element, data); status != kNoErr)
    return status;
  const uint32_t size = static_cast<uint32_t>(data.size());
  // A null destination is a size query.
  if (outData == nullptr)
  {
    *ioDataSize = size;
    return kNoErr;
  }
  // When the buffer is too small, the needed size is reported and nothing is copied.
  if (*ioDataSize < size)
  {
    *ioDataSize = size;
    return kParamErr;
  }
  if (size > 0)
    std::memcpy(outData, data.data(), size);
  *ioDataSize = size;
  return kNoErr;
}

OSStatus IPlugAU::setStreamFormat(uint32_t scope, const StreamFormat& format)
{
  const int side = scopeIndex(scope);
  // The channel count is capped at kMaxBuffers, the most buffers Render accepts in one list.
  if (!std::isfinite(format.sampleRate) || format.sampleRate <= 0.0 ||
      format.channels > static_cast<uint32_t>(kMaxBuffers) ||
      !LegalChannelCount(static_cast<ERoute>(side), static_cast<int>(format.channels)))
    return kFormatNotSupported;
  const StreamFormat& current = mFormat[side];
  // Setting the current format again succeeds even while initialized.
  const bool same = current.sampleRate == format.sampleRate && current.channels == format.channels;
  if (same)
    return kNoErr;
  // A different format needs an Uninitialize first, because the buffers were sized for the old
  // one.
  if (IsInitialized())
    return kCannotDoInCurrentContext;
  mFormat[side] = format;
  // Only the output side drives the processing sample rate.
  if (side == kOutput)
    SetSampleRate(format.sampleRate);
  return kNoErr;
}

OSStatus IPlugAU::SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* inData,
                              uint32_t inDataSize)
{
  if (const OSStatus status = checkScope(id, scope, element); status != kNoErr)
    return status;
  OSStatus status = kNoErr;
  switch (id)
  {
  case kPropClassInfo:
  {
    // The size is bounded because PutBytes takes an int length.
    if (inDataSize > static_cast<uint32_t>(INT32_MAX) || (inData == nullptr && inDataSize > 0))
      return kInvalidPropertyValue;
    IByteChunk chunk;
    if (chunk.PutBytes(inData, static_cast<int>(inDataSize)) < 0)
      return kInvalidPropertyValue;
    // A restore succeeds only when the reader consumed something; -1 is a damaged state.
    if (UnserializeState(chunk, 0) <= 0)
      return kInvalidPropertyValue;
    OnRestoreState();
    break;
  }
  case kPropStreamFormat:
  {
    StreamFormat format{};
    if (!readValue(inData, inDataSize, format))
      return kParamErr;
    status = setStreamFormat(scope, format);
    break;
  }
  case kPropMaximumFramesPerSlice:
  {
    uint32_t frames = 0;
    if (!readValue(inData, inDataSize, frames))
      return kParamErr;
    // The limit is 1 << 20, which is 1048576 frames, so Render's byte count of frames times 4
    // stays within 32 bits.
    if (frames == 0 || frames > kMaxFramesPerSliceLimit)
      return kInvalidPropertyValue;
    // Repeating the current value is allowed while initialized.
    if (frames != mMaxFrames && IsInitialized())
      return kCannotDoInCurrentContext;
    mMaxFrames = frames;
    break;
  }
  case kPropBypassEffect:
  {
    uint32_t bypass = 0;
    if (!readValue(inData, inDataSize, bypass))
      return kParamErr;
    SetBypassed(bypass != 0);
    break;
  }
  case kPropOfflineRender:
  {
    uint32_t offline = 0;
    if (!readValue(inData, inDataSize, offline))
      return kParamErr;
    SetRenderingOffline(offline != 0);
    break;
  }
  case kPropEditorText:
  {
    if (inData == nullptr && inDataSize > 0)
      return kParamErr;
    const std::string text =
        inDataSize > 0 ? std::string(static_cast<const char*>(inData), inDataSize) : std::string();
    if (!SetEditorText(element, text))
      return kInvalidElement;
    break;
  }
  case kPropSetRenderCallback:
  {
    RenderCallback callback{};
    // A null pointer with zero size clears the callback.
    if (inData == nullptr && inDataSize == 0)
      callback = {};
    else if (!readValue(inData, inDataSize, callback))
      return kParamErr;
    setRenderCallback(callback);
    break;
  }
  default:
    return kPropertyNotWritable;
  }
  // Listeners are told only when the write succeeded. A repeat of the same stream format counts as
  // success and still notifies.
  if (status == kNoErr)
    notifyPropertyListeners(id, scope, element);
  return status;
}

OSStatus IPlugAU::GetParameter(uint32_t id, uint32_t scope, uint32_t, float* outValue)
{
  if (scope != kScopeGlobal)
    return kInvalidScope;
  const IParam* param = id <= INT32_MAX ? GetParam(static_cast<int>(id)) : nullptr;
  if (param == nullptr)
    return kInvalidParameter;
  if (outValue == nullptr)
    return kParamErr;
  *outValue = static_cast<float>(param->Value());
  return kNoErr;
}

OSStatus IPlugAU::SetParameter(uint32_t id, uint32_t scope, uint32_t, float value)
{
  if (scope != kScopeGlobal)
    return kInvalidScope;
  if (id > INT32_MAX || GetParam(static_cast<int>(id)) == nullptr)
    return kInvalidParameter;
  // NaN is refused here, so the host gets an error instead of a silently ignored write.
  if (std::isnan(value))
    return kInvalidPropertyValue;
  SetParameterValueFromHost(static_cast<int>(id), static_cast<double>(value));
  return kNoErr;
}

OSStatus IPlugAU::Reset()
{
  OnReset();
  return kNoErr;
}

OSStatus IPlugAU::AddPropertyListener(uint32_t id, PropertyListenerProc proc, void* userData)
{
  if (proc == nullptr)
    return kParamErr;
  // Duplicates are allowed. The same id, procedure and context added twice are notified twice.
  mListeners.push_back({id, proc, userData});
  return kNoErr;
}

OSStatus IPlugAU::RemovePropertyListener(uint32_t id, PropertyListenerProc proc, bool anyUserData,
                                         void* userData)
{
  // With anyUserData set, every entry for the id and procedure is removed, whatever its context.
  std::erase_if(mListeners,
                [&](const PropertyListener& listener)
                {
                  return listener.id == id && listener.proc == proc &&
                         (anyUserData || listener.userData == userData);
                });
  return kNoErr;
}

void IPlugAU::notifyPropertyListeners(uint32_t id, uint32_t scope, uint32_t element)
{
  // A snapshot is taken, so a listener that adds or removes listeners during its call does not
  // disturb this loop.
  const std::vector<PropertyListener> listeners = mListeners;
  for (const PropertyListener& listener : listeners)
  {
    if (listener.id == id)
      listener.proc(listener.userData, mInstance, id, scope, element);
  }
}

void IPlugAU::setRenderCallback(const RenderCallback& callback)
{
  const uint32_t sequence = mCallbackSequence.load(std::memory_order_relaxed);
  // The sequence is odd while the pair is being written. For example, 4 becomes 5 during the write
  // and 6 once it is finished.
  mCallbackSequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  mCallbackProc.store(callback.inputProc, std::memory_order_relaxed);
  mCallbackRefCon.store(callback.inputProcRefCon, std::memory_order_relaxed);
  mCallbackSequence.store(sequence + 2, std::memory_order_release);
}

RenderCallback IPlugAU::renderCallback() const
{
  for (;;)
  {
    const uint32_t before = mCallbackSequence.load(std::memory_order_acquire);
    RenderCallback callback{mCallbackProc.load(std::memory_order_relaxed),
                            mCallbackRefCon.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    // The reader retries while a write is in progress (odd) or when one finished during its read
    // (changed). What it returns is a pair from a single write.
    if ((before & 1u) == 0 && mCallbackSequence.load(std::memory_order_relaxed) == before)
      return callback;
  }
}

OSStatus IPlugAU::Render(uint32_t* ioActionFlags, const AudioTimeStamp* timeStamp,
                         uint32_t outputBus, uint32_t nFrames, AudioBufferList* ioData)
{
  if (!IsInitialized())
    return kUninitialized;
  if (outputBus != 0)
    return kInvalidElement;
  if (ioData == nullptr)
    return kParamErr;
  // Blocks longer than the frames the buffers were sized for are refused.
  if (nFrames > mBufferFrames)
    return kTooManyFramesToProcess;
  const int nIn = mBufferChannels[kInput];
  const int nOut = mBufferChannels[kOutput];
  // The host must supply at least one buffer per output channel.
  if (ioData->numberBuffers < static_cast<uint32_t>(nOut) || ioData->numberBuffers > kMaxBuffers)
    return kParamErr;
  const uint32_t bytes = nFrames * kFloatBytes;
  for (int c = 0; c < nOut; ++c)
  {
    const AudioBuffer& buffer = ioData->buffers[c];
    // A null data pointer is allowed; such a buffer is pointed at the plug-in's own output further
    // down.
    if (buffer.data != nullptr && buffer.dataByteSize < bytes)
      return kParamErr;
  }

  int connected = 0;
  const RenderCallback callback = renderCallback();
  // Input is pulled only when a callback is set and there are inputs. Otherwise no inputs count as
  // connected, and processing gets null inputs.
  if (callback.inputProc != nullptr && nIn > 0)
  {
    AudioBufferList input{};
    input.numberBuffers = static_cast<uint32_t>(nIn);
    for (int c = 0; c < nIn; ++c)
      input.buffers[c] = {1, bytes, mInputFloats.data() + static_cast<size_t>(c) * mBufferFrames};
    uint32_t pullFlags = 0;
    // A missing timestamp is passed on as a zeroed one.
    const AudioTimeStamp stamp = timeStamp != nullptr ? *timeStamp : AudioTimeStamp{};
    const OSStatus status =
        callback.inputProc(callback.inputProcRefCon, &pullFlags, &stamp, 0, nFrames, &input);
    if (status != kNoErr)
      return status;
    for (int c = 0; c < nIn; ++c)
    {
      const AudioBuffer& buffer = input.buffers[c];
      // A channel that the callback dropped, left null or shrank is filled with silence.
      const bool usable = c < static_cast<int>(input.numberBuffers) && buffer.data != nullptr &&
                          buffer.dataByteSize >= bytes;
      const float* source = usable ? static_cast<const float*>(buffer.data) : nullptr;
      sample* target = mInputPointers[static_cast<size_t>(c)];
      for (uint32_t i = 0; i < nFrames; ++i)
        target[i] = source != nullptr ? static_cast<sample>(source[i]) : 0.0;
    }
    connected = nIn;
  }
  // The processor is told how many inputs actually arrived in this block.
  SetChannelConnections(kInput, connected);

  sample** inputs = connected > 0 ? mInputPointers.data() : nullptr;
  sample** outputs = mOutputPointers.data();
  if (GetBypassed())
    PassThroughBuffers(inputs, connected, outputs, nOut, static_cast<int>(nFrames));
  else
    ProcessBlock(inputs, outputs, static_cast<int>(nFrames));

  for (int c = 0; c < nOut; ++c)
  {
    AudioBuffer& buffer = ioData->buffers[c];
    if (buffer.data == nullptr)
      buffer.data = mOutputFloats.data() + static_cast<size_t>(c) * mBufferFrames;
    buffer.numberChannels = 1;
    buffer.dataByteSize = bytes;
    float* target = static_cast<float*>(buffer.data);
    const sample* source = outputs[c];
    for (uint32_t i = 0; i < nFrames; ++i)
      target[i] = static_cast<float>(source[i]);
  }
  if (ioActionFlags != nullptr)
    *ioActionFlags = 0;
  return kNoErr;
}

OSStatus IPlugAU::Idle()
{
  // Host idle calls drive the parameter hand-off to the editor and OnIdle.
  OnIdleTick();
  return kNoErr;
}

bool IPlugAU::SetEditorText(uint32_t, const std::string&)
{
  // By default no editor text element exists, so SetProperty reports kInvalidElement.
  return false;
}

bool IPlugAU::GetOutputStatus(uint32_t, OutputStatusText&) const
{
  // By default there is no output status, so reads report kInvalidElement.
  return false;
}

OSStatus IPlugAUFactoryOpen(void* self, AudioComponentInstance instance)
{
  auto* head = static_cast<IPlugAUFactoryHead*>(self);
  if (head == nullptr)
    return kParamErr;
  // A second Open keeps the plug-in that already exists.
  if (head->mPlug != nullptr)
    return kNoErr;
  try
  {
    // The plug-in is constructed inside the head's own storage and is destroyed there by
    // mDestruct.
    head->mPlug = head->mConstruct(head->mStorage, instance);
    head->mPlug->SetComponentInstance(instance);
    head->mPlug->PruneUninitializedPresets();
    return kNoErr;
  }
  catch (...)
  {
    return kFailedInitialization;
  }
}

OSStatus IPlugAUFactoryClose(void* self)
{
  auto* head = static_cast<IPlugAUFactoryHead*>(self);
  if (head == nullptr)
    return kParamErr;
  if (head->mPlug != nullptr)
  {
    // The plug-in is destroyed in place before the block is released with std::free, so the block
    // must come from the C allocator.
    head->mDestruct(head->mStorage);
    head->mPlug = nullptr;
  }
  std::free(self);
  return kNoErr;
}

IPlugAU* IPlugAUFactoryPlug(void* self)
{
  return self != nullptr ? static_cast<IPlugAUFactoryHead*>(self)->mPlug : nullptr;
}

OSStatus IPlugAUEntry(FactoryFunction factory, int16_t what, void* self, void* result)
{
  try
  {
    switch (what)
    {
    case kEntryOpenSelect:
    {
      auto** out = static_cast<AudioComponentPlugInInterface**>(result);
      if (out == nullptr || factory == nullptr)
        return kParamErr;
      *out = nullptr;
      AudioComponentPlugInInterface* block = factory(nullptr);
      if (block == nullptr)
        return kFailedInitialization;
      const OSStatus status = block->Open(block, self);
      if (status != kNoErr)
      {
        // A failed Open still closes the block, so it is not leaked.
        block->Close(block);
        return status;
      }
      *out = block;
      return kNoErr;
    }
    case kEntryCloseSelect:
      if (self == nullptr)
        return kParamErr;
      // For Close, self is the block that Open returned.
      return static_cast<AudioComponentPlugInInterface*>(self)->Close(self);
    default:
    {
      auto* out = static_cast<ComponentMethod*>(result);
      if (out == nullptr)
        return kParamErr;
      *out = IPlugAU::LookupMethod(what);
      return *out != nullptr ? kNoErr : kUnimplemented;
    }
    }
  }
  catch (...)
  {
    return kParamErr;
  }
}

} // namespace iplug
