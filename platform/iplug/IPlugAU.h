// The Audio Unit wrapper: answers the host's selectors of AudioUnitABI.h (initialise, properties,
// parameters, render, idle) and calls into the plug-in through the framework's virtual
// operations. Render converts the host's 32-bit buffers to the 64-bit sample type and back in
// buffers allocated at Initialize, so it neither allocates nor locks. No exception leaves a host
// call. Which thread calls each selector is stated in AudioUnitABI.h.
#pragma once

#include "platform/iplug/AudioUnitABI.h"
#include "platform/iplug/IPlugAPIBase.h"
#include "platform/iplug/IPlugProcessor.h"
#include "platform/iplug/InstanceInfo.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace iplug
{

class IPlugAU : public IPlugAPIBase, public IPlugProcessor
{
public:
  static constexpr uint32_t kDefaultMaximumFramesPerSlice = 1156;

  IPlugAU(const InstanceInfo& info, const Config& config);
  ~IPlugAU() override;

  // [main-thread] Set by the factory's Open.
  void SetComponentInstance(au::AudioComponentInstance instance) { mInstance = instance; }
  au::AudioComponentInstance GetComponentInstance() const { return mInstance; }
  const InstanceInfo& GetInstanceInfo() const { return mInstanceInfo; }
  bool IsInitialized() const { return mInitialized.load(std::memory_order_acquire); }

  // The method behind a selector, null for any other. Each method takes the factory's block as
  // `self`.
  static au::ComponentMethod LookupMethod(int16_t selector);

  // The wrapper's operations behind the selectors. Each returns a status and never throws.
  au::OSStatus Initialize();
  au::OSStatus Uninitialize();
  au::OSStatus GetPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t* outDataSize,
                               uint8_t* outWritable);
  au::OSStatus GetProperty(uint32_t id, uint32_t scope, uint32_t element, void* outData,
                           uint32_t* ioDataSize);
  au::OSStatus SetProperty(uint32_t id, uint32_t scope, uint32_t element, const void* inData,
                           uint32_t inDataSize);
  au::OSStatus GetParameter(uint32_t id, uint32_t scope, uint32_t element, float* outValue);
  au::OSStatus SetParameter(uint32_t id, uint32_t scope, uint32_t element, float value);
  au::OSStatus Reset();
  au::OSStatus AddPropertyListener(uint32_t id, au::PropertyListenerProc proc, void* userData);
  au::OSStatus RemovePropertyListener(uint32_t id, au::PropertyListenerProc proc, bool anyUserData,
                                      void* userData);
  au::OSStatus Render(uint32_t* ioActionFlags, const au::AudioTimeStamp* timeStamp,
                      uint32_t outputBus, uint32_t nFrames, au::AudioBufferList* ioData);
  au::OSStatus Idle();

  // What the editor's status line and dropout counter of one output show.
  struct OutputStatusText
  {
    int kind = 0;
    std::string text;
    std::string detail;
    uint32_t dropouts = 0;
  };
  // [main-thread] The plug-in's side of kPropEditorText and kPropOutputStatus. False for a field
  // or an output the plug-in does not have; the defaults have none. May throw.
  virtual bool SetEditorText(uint32_t field, const std::string& text);
  virtual bool GetOutputStatus(uint32_t output, OutputStatusText& status) const;

private:
  struct PropertyListener
  {
    uint32_t id;
    au::PropertyListenerProc proc;
    void* userData;
  };

  // The bytes a get of the property returns (their count is its size).
  au::OSStatus getPropertyData(uint32_t id, uint32_t scope, uint32_t element,
                               std::vector<uint8_t>& data);
  au::OSStatus checkScope(uint32_t id, uint32_t scope, uint32_t element) const;
  au::OSStatus setStreamFormat(uint32_t scope, const au::StreamFormat& format);
  void setRenderCallback(const au::RenderCallback& callback);
  au::RenderCallback renderCallback() const;
  void notifyPropertyListeners(uint32_t id, uint32_t scope, uint32_t element);

  InstanceInfo mInstanceInfo;
  au::AudioComponentInstance mInstance = nullptr;
  std::atomic<bool> mInitialized{false}; // written on the main thread
  au::StreamFormat mFormat[2];           // input, output; main thread
  uint32_t mMaxFrames = kDefaultMaximumFramesPerSlice;
  std::vector<PropertyListener> mListeners; // main thread

  // The host's input supplier, published with a sequence count (odd while being written) so that
  // the render thread reads a consistent pair without a lock.
  std::atomic<uint32_t> mCallbackSequence{0};
  std::atomic<au::RenderCallbackProc> mCallbackProc{nullptr};
  std::atomic<void*> mCallbackRefCon{nullptr};

  // Render buffers, sized at Initialize; render thread only while initialized.
  std::vector<float> mInputFloats;
  std::vector<float> mOutputFloats;
  std::vector<sample> mInputSamples;
  std::vector<sample> mOutputSamples;
  std::vector<sample*> mInputPointers;
  std::vector<sample*> mOutputPointers;
  int mBufferChannels[2] = {0, 0};
  uint32_t mBufferFrames = 0;
};

// The older single-function entry (AudioUnitABI.h, kEntryOpenSelect and friends) over a factory.
au::OSStatus IPlugAUEntry(au::FactoryFunction factory, int16_t what, void* self, void* result);

} // namespace iplug
