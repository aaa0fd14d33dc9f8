/*
 * Loads the plug-in's executable from its bundle, asks the factory it exports for an instance,
 * opens that instance and looks up each entry point it needs. It then wraps property and parameter
 * calls in methods that turn a non-zero status into an error text. load must succeed before any
 * other method, since they all call through mSelf and the looked-up pointers. A successful
 * initialize is undone by uninitialize, which close calls before Close and dlclose. Getters pass
 * size in as the buffer's capacity and read back how many bytes the plug-in wrote.
 */
#include "host/PluginInstance.h"

#include <cstring>
#include <dlfcn.h>
#include <limits>

namespace orvane::host
{

namespace au = iplug::au;

namespace
{

constexpr const char* kExecutable = "/Contents/MacOS/Orvane";
constexpr const char* kFactorySymbol = "Orvane_Factory";
constexpr uint32_t kSubType = au::fourCC("TmCv");
constexpr uint32_t kManufacturer = au::fourCC("Tlmr");
// The first field of the plug-in's state chunk, stored little-endian.
constexpr uint32_t kStateTag = au::fourCC("TCV1");

// The status is shown as its bare number, with no name looked up for it.
std::string statusText(au::OSStatus status)
{
  return "status " + std::to_string(status);
}

// Lookup gives one untyped pointer per selector, and the cast gives it the entry's own signature.
// load checks each result for null, except the idle entry's.
template <typename Proc>
Proc lookup(const au::AudioComponentPlugInInterface* self, int16_t selector)
{
  // Through the generic function pointer type, which converts to every signature.
  using AnyFunction = void (*)();
  return reinterpret_cast<Proc>(reinterpret_cast<AnyFunction>(self->Lookup(selector)));
}

// Stops at the first NUL or at size bytes, so a field the plug-in filled to its end without a
// terminator is still read within its bounds.
std::string boundedText(const char* text, size_t size)
{
  return std::string(text, strnlen(text, size));
}

} // namespace

PluginInstance::~PluginInstance()
{
  close();
}

bool PluginInstance::load(const std::string& bundlePath, std::string& error)
{
  const std::string path = bundlePath + kExecutable;
  // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than at a
  // later call. RTLD_LOCAL keeps the plug-in's symbols out of lookups made for other libraries.
  mLibrary = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mLibrary)
  {
    const char* why = dlerror();
    // dlerror may give null, and then the path stands in as the error text.
    error = std::string("cannot load the plug-in: ") + (why ? why : path.c_str());
    return false;
  }
  auto factory = reinterpret_cast<au::FactoryFunction>(dlsym(mLibrary, kFactorySymbol));
  if (!factory)
  {
    error = path + " has no " + kFactorySymbol;
    close();
    return false;
  }
  const au::AudioComponentDescription description{au::kTypeEffect, kSubType, kManufacturer, 0, 0};
  au::AudioComponentPlugInInterface* self = factory(&description);
  // mSelf is still null here, so close only unloads the library and never calls Close on an
  // instance that was not opened.
  if (!self || !self->Open || !self->Close || !self->Lookup)
  {
    error = "the plug-in's factory gave no instance";
    close();
    return false;
  }
  // A failed Open leaves the block in an unknown state: it is neither closed nor unloaded.
  const au::OSStatus status = self->Open(self, self);
  if (status != au::kNoErr)
  {
    error = "the plug-in could not be opened (" + statusText(status) + ")";
    mLibrary = nullptr;
    return false;
  }
  // mSelf is set only after Open succeeded, so close calls Close only on an opened instance.
  mSelf = self;
  mInitialize = lookup<au::InitializeProc>(self, au::kInitializeSelect);
  mUninitialize = lookup<au::UninitializeProc>(self, au::kUninitializeSelect);
  mGetPropertyInfo = lookup<au::GetPropertyInfoProc>(self, au::kGetPropertyInfoSelect);
  mGetProperty = lookup<au::GetPropertyProc>(self, au::kGetPropertySelect);
  mSetProperty = lookup<au::SetPropertyProc>(self, au::kSetPropertySelect);
  mGetParameter = lookup<au::GetParameterProc>(self, au::kGetParameterSelect);
  mSetParameter = lookup<au::SetParameterProc>(self, au::kSetParameterSelect);
  mRender = lookup<au::RenderProc>(self, au::kRenderSelect);
  // mIdle is left out of the check below, so a plug-in without an idle entry still loads, and
  // mIdle then stays null.
  mIdle = lookup<au::IdleProc>(self, au::kIdleSelect);
  if (!mInitialize || !mUninitialize || !mGetPropertyInfo || !mGetProperty || !mSetProperty ||
      !mGetParameter || !mSetParameter || !mRender)
  {
    error = "the plug-in lacks a method the host needs";
    // Here mSelf is set, so close calls Close and then dlclose. uninitialize does nothing, since
    // initialize has not run.
    close();
    return false;
  }
  return true;
}

void PluginInstance::close()
{
  // The order is uninitialize, then Close, then dlclose, because the instance's code lives in the
  // library. Both handles are reset, so a second call, such as the destructor's after an explicit
  // close, does nothing.
  if (mSelf)
  {
    uninitialize();
    mSelf->Close(mSelf);
    mSelf = nullptr;
  }
  if (mLibrary)
    dlclose(mLibrary);
  mLibrary = nullptr;
}

bool PluginInstance::setStreamFormat(double sampleRate, uint32_t channels, std::string& error)
{
  const au::StreamFormat format{sampleRate, channels};
  // The input scope is set first, so if the output is refused the input format stays set.
  return setProperty(au::kPropStreamFormat, au::kScopeInput, &format, sizeof(format),
                     "the input format", error) &&
         setProperty(au::kPropStreamFormat, au::kScopeOutput, &format, sizeof(format),
                     "the output format", error);
}

bool PluginInstance::setMaximumFramesPerSlice(uint32_t frames, std::string& error)
{
  return setProperty(au::kPropMaximumFramesPerSlice, au::kScopeGlobal, &frames, sizeof(frames),
                     "the block size", error);
}

bool PluginInstance::setRenderCallback(au::RenderCallbackProc proc, void* refCon,
                                       std::string& error)
{
  const au::RenderCallback callback{proc, refCon};
  return setProperty(au::kPropSetRenderCallback, au::kScopeInput, &callback, sizeof(callback),
                     "the render callback", error);
}

bool PluginInstance::setOfflineRender(bool offline, std::string& error)
{
  // The property takes a 32-bit value of 1 or 0, not a bool.
  const uint32_t flag = offline ? 1 : 0;
  return setProperty(au::kPropOfflineRender, au::kScopeGlobal, &flag, sizeof(flag),
                     "offline rendering", error);
}

bool PluginInstance::parameterIds(std::vector<uint32_t>& ids, std::string& error) const
{
  uint32_t size = 0;
  // This works in two steps. The info call reports the list's byte size, the buffer is sized to
  // whole ids, and the get call reports how many bytes it filled. For example, a reported size of
  // 10 gives 2 ids and 8 bytes asked for. If the plug-in writes only 4, the list is trimmed to 1
  // id.
  au::OSStatus status =
      mGetPropertyInfo(mSelf, au::kPropParameterList, au::kScopeGlobal, 0, &size, nullptr);
  if (status == au::kNoErr)
  {
    ids.assign(size / sizeof(uint32_t), 0);
    // The size is rounded down to whole ids, so the plug-in is told the buffer's true capacity.
    size = uint32_t(ids.size() * sizeof(uint32_t));
    status = getProperty(au::kPropParameterList, au::kScopeGlobal, 0, ids.data(), size);
    ids.resize(size / sizeof(uint32_t));
  }
  if (status != au::kNoErr)
  {
    error = "the plug-in gave no parameter list (" + statusText(status) + ")";
    return false;
  }
  return true;
}

bool PluginInstance::parameterInfo(uint32_t id, au::ParameterInfo& info, std::string& error) const
{
  uint32_t size = sizeof(info);
  const au::OSStatus status =
      getProperty(au::kPropParameterInfo, au::kScopeGlobal, id, &info, size);
  // Only an answer of exactly the struct's size counts, so a short one is a failure and not
  // half-filled information.
  if (status != au::kNoErr || size != sizeof(info))
  {
    error = "the plug-in gave no information on parameter " + std::to_string(id) + " (" +
            statusText(status) + ")";
    return false;
  }
  // The last byte of name and of unit is forced to a terminator, so both read as C strings even
  // when the plug-in filled them to the end.
  info.name[au::kParameterNameSize - 1] = '\0';
  info.unit[au::kParameterUnitSize - 1] = '\0';
  return true;
}

bool PluginInstance::parameterValue(uint32_t id, float& value, std::string& error) const
{
  const au::OSStatus status = mGetParameter(mSelf, id, au::kScopeGlobal, 0, &value);
  if (status != au::kNoErr)
  {
    error = "cannot read parameter " + std::to_string(id) + " (" + statusText(status) + ")";
    return false;
  }
  return true;
}

bool PluginInstance::setParameterValue(uint32_t id, float value, std::string& error)
{
  const au::OSStatus status = mSetParameter(mSelf, id, au::kScopeGlobal, 0, value, 0);
  if (status != au::kNoErr)
  {
    error = "the plug-in refused a value for parameter " + std::to_string(id) + " (" +
            statusText(status) + ")";
    return false;
  }
  return true;
}

bool PluginInstance::textFromValue(uint32_t id, float value, std::string& text) const
{
  au::ParameterText request{};
  request.paramId = id;
  request.value = value;
  uint32_t size = sizeof(request);
  if (getProperty(au::kPropParameterStringFromValue, au::kScopeGlobal, 0, &request, size) !=
      au::kNoErr)
    return false;
  text = boundedText(request.text, sizeof(request.text));
  return true;
}

bool PluginInstance::valueFromText(uint32_t id, const std::string& text, float& value) const
{
  au::ParameterText request{};
  // One byte must stay free. The request is zeroed, so the copied text is then always followed by
  // a NUL.
  if (text.size() >= sizeof(request.text))
    return false;
  request.paramId = id;
  std::memcpy(request.text, text.data(), text.size());
  uint32_t size = sizeof(request);
  if (getProperty(au::kPropParameterValueFromString, au::kScopeGlobal, 0, &request, size) !=
      au::kNoErr)
    return false;
  value = request.value;
  return true;
}

bool PluginInstance::classInfo(std::vector<uint8_t>& bytes, std::string& error) const
{
  uint32_t size = 0;
  // This uses the same two steps as parameterIds, in bytes. The vector is trimmed to what the
  // plug-in actually wrote.
  au::OSStatus status =
      mGetPropertyInfo(mSelf, au::kPropClassInfo, au::kScopeGlobal, 0, &size, nullptr);
  if (status == au::kNoErr)
  {
    bytes.assign(size, 0);
    status = getProperty(au::kPropClassInfo, au::kScopeGlobal, 0, bytes.data(), size);
    bytes.resize(size);
  }
  if (status != au::kNoErr)
  {
    error = "the plug-in gave no state (" + statusText(status) + ")";
    return false;
  }
  return true;
}

bool PluginInstance::setState(const std::vector<uint8_t>& bytes, std::string& why)
{
  if (bytes.empty())
  {
    why = "is empty";
    return false;
  }
  // Every chunk the plug-in writes begins with its tag. One without it is not handed over: the
  // plug-in would take it for an old chunk of bare parameter values and read any file's bytes
  // as such.
  const bool tagged = bytes.size() >= sizeof(uint32_t) &&
                      (uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                       (uint32_t(bytes[3]) << 24)) == kStateTag;
  if (!tagged)
  {
    why = "is not an Orvane state";
    return false;
  }
  // A size field of 32 bits cannot carry a larger chunk; a cut one would look whole.
  if (bytes.size() <= std::numeric_limits<uint32_t>::max() &&
      mSetProperty(mSelf, au::kPropClassInfo, au::kScopeGlobal, 0, bytes.data(),
                   uint32_t(bytes.size())) == au::kNoErr)
    return true;
  // This covers both a chunk too large for the size field and one the plug-in refused.
  why = "is damaged";
  return false;
}

bool PluginInstance::setEditorText(uint32_t field, const std::string& text, std::string& error)
{
  // This guards the cast to uint32_t below, which would otherwise silently shorten the size.
  if (text.size() > std::numeric_limits<uint32_t>::max())
  {
    error = "the text is too long";
    return false;
  }
  // This calls mSetProperty directly, rather than through setProperty, so that field can be passed
  // as the element.
  const au::OSStatus status = mSetProperty(mSelf, au::kPropEditorText, au::kScopeGlobal, field,
                                           text.data(), uint32_t(text.size()));
  if (status != au::kNoErr)
  {
    error = "the plug-in has no such field (" + statusText(status) + ")";
    return false;
  }
  return true;
}

bool PluginInstance::outputStatus(uint32_t output, au::OutputStatus& status) const
{
  uint32_t size = sizeof(status);
  // Only an answer of the full struct's size counts.
  if (getProperty(au::kPropOutputStatus, au::kScopeGlobal, output, &status, size) != au::kNoErr ||
      size != sizeof(status))
    return false;
  // Both texts get a terminator in their last byte, whatever the plug-in wrote there.
  status.text[sizeof(status.text) - 1] = '\0';
  status.detail[sizeof(status.detail) - 1] = '\0';
  return true;
}

bool PluginInstance::version(std::string& text, std::string& error) const
{
  uint32_t packed = 0;
  uint32_t size = sizeof(packed);
  const au::OSStatus status =
      getProperty(au::kPropPluginVersion, au::kScopeGlobal, 0, &packed, size);
  if (status != au::kNoErr || size != sizeof(packed))
  {
    error = "the plug-in gave no version (" + statusText(status) + ")";
    return false;
  }
  constexpr uint32_t kPartMask = 0xFF;
  constexpr uint32_t kMajorShift = 16;
  constexpr uint32_t kMinorShift = 8;
  // The major part is bits 16 and up, unmasked, while minor and patch are one byte each. For
  // example, 0x00010203 gives "1.2.3".
  text = std::to_string(packed >> kMajorShift) + "." +
         std::to_string((packed >> kMinorShift) & kPartMask) + "." +
         std::to_string(packed & kPartMask);
  return true;
}

bool PluginInstance::initialize(std::string& error)
{
  const au::OSStatus status = mInitialize(mSelf);
  if (status != au::kNoErr)
  {
    error = "the plug-in could not be initialized (" + statusText(status) + ")";
    return false;
  }
  // The flag is set only on success, so uninitialize calls the plug-in only after an initialize
  // that worked.
  mInitialized = true;
  return true;
}

void PluginInstance::uninitialize()
{
  // Without a successful initialize this does nothing, so close may call it in any state.
  if (mInitialized)
    mUninitialize(mSelf);
  mInitialized = false;
}

bool PluginInstance::setProperty(uint32_t id, uint32_t scope, const void* data, uint32_t size,
                                 const char* what, std::string& error)
{
  // The element is always 0 here. Callers that need another element call mSetProperty themselves.
  const au::OSStatus status = mSetProperty(mSelf, id, scope, 0, data, size);
  if (status != au::kNoErr)
  {
    error = std::string("the plug-in refused ") + what + " (" + statusText(status) + ")";
    return false;
  }
  return true;
}

au::OSStatus PluginInstance::getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data,
                                         uint32_t& size) const
{
  // size goes in as the buffer's capacity and comes back as the plug-in set it. Callers compare
  // against it or trim by it afterwards.
  return mGetProperty(mSelf, id, scope, element, data, &size);
}

} // namespace orvane::host
