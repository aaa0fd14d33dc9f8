// One instance of the plug-in bundle, reached only through the component ABI: loads the bundle's
// executable, opens an instance through its factory and wraps the selectors and properties the
// host uses. Every call is [main-thread] except render, which is [audio-thread].
#pragma once

#include "platform/iplug/AudioUnitABI.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::host
{

class PluginInstance
{
public:
  PluginInstance() = default;
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;
  ~PluginInstance();

  // dlopens <bundle>/Contents/MacOS/Orvane, calls Orvane_Factory and opens one instance.
  bool load(const std::string& bundlePath, std::string& error);
  // Uninitializes when needed, closes the instance and unloads the bundle.
  void close();

  bool setStreamFormat(double sampleRate, uint32_t channels, std::string& error);
  bool setMaximumFramesPerSlice(uint32_t frames, std::string& error);
  bool setRenderCallback(iplug::au::RenderCallbackProc proc, void* refCon, std::string& error);
  bool setOfflineRender(bool offline, std::string& error);

  bool parameterIds(std::vector<uint32_t>& ids, std::string& error) const;
  bool parameterInfo(uint32_t id, iplug::au::ParameterInfo& info, std::string& error) const;
  bool parameterValue(uint32_t id, float& value, std::string& error) const;
  bool setParameterValue(uint32_t id, float value, std::string& error);
  // The display text of value. False when the plug-in gives none.
  bool textFromValue(uint32_t id, float value, std::string& text) const;
  // The value that a display text stands for. False when the plug-in refuses the text.
  bool valueFromText(uint32_t id, const std::string& text, float& value) const;

  // No state chunk of the plug-in comes near this size; a larger file is not one.
  static constexpr size_t kMaxStateBytes = size_t(1) << 20;

  bool classInfo(std::vector<uint8_t>& bytes, std::string& error) const;
  // Gives the plug-in a state chunk; one without the plug-in's tag is refused without. When it is
  // refused, why says so in the user's words ("is empty", "is not an Orvane state", "is
  // damaged").
  bool setState(const std::vector<uint8_t>& bytes, std::string& why);

  // One of the editor's text fields (kEditorText...), set as though typed into it. False with
  // the plug-in's refusal as the error.
  bool setEditorText(uint32_t field, const std::string& text, std::string& error);
  // What the editor's status line of an output (kOutput...) shows. False when the plug-in
  // reports none.
  bool outputStatus(uint32_t output, iplug::au::OutputStatus& status) const;

  // The plug-in's version as "X.Y.Z". False with an error when the plug-in reports none.
  bool version(std::string& text, std::string& error) const;

  bool initialize(std::string& error);
  void uninitialize();

  // [audio-thread]
  iplug::au::OSStatus render(uint32_t* flags, const iplug::au::AudioTimeStamp* timeStamp,
                             uint32_t frames, iplug::au::AudioBufferList* buffers) const
  {
    return mRender(mSelf, flags, timeStamp, 0, frames, buffers);
  }

  // The loaded executable and the instance's interface block, for the editor's view factory.
  void* library() const { return mLibrary; }
  iplug::au::AudioComponentPlugInInterface* instance() const { return mSelf; }

  // Calls the idle entry when the plug-in has one.
  void idle() const
  {
    if (mIdle)
      mIdle(mSelf);
  }

private:
  bool setProperty(uint32_t id, uint32_t scope, const void* data, uint32_t size, const char* what,
                   std::string& error);
  iplug::au::OSStatus getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data,
                                  uint32_t& size) const;

  void* mLibrary = nullptr;
  iplug::au::AudioComponentPlugInInterface* mSelf = nullptr;
  bool mInitialized = false;
  iplug::au::InitializeProc mInitialize = nullptr;
  iplug::au::UninitializeProc mUninitialize = nullptr;
  iplug::au::GetPropertyInfoProc mGetPropertyInfo = nullptr;
  iplug::au::GetPropertyProc mGetProperty = nullptr;
  iplug::au::SetPropertyProc mSetProperty = nullptr;
  iplug::au::GetParameterProc mGetParameter = nullptr;
  iplug::au::SetParameterProc mSetParameter = nullptr;
  iplug::au::RenderProc mRender = nullptr;
  iplug::au::IdleProc mIdle = nullptr;
};

} // namespace orvane::host
