// The component ABI between a host and an Audio Unit effect bundle on this platform: the factory's
// plug-in interface, the selectors, the method signatures, the properties and the status codes.
// Plain C types only, so a host can use it without any of the framework. Any thread may use the
// declarations; which thread calls which method is the host's contract, stated per method below.
#pragma once

#include <cstdint>

namespace iplug::au
{

using OSStatus = int32_t;
using AudioComponentInstance = void*;

// Four-character codes, built without multi-character literals.
constexpr uint32_t fourCC(const char (&c)[5])
{
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
         (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// Status codes.
constexpr OSStatus kNoErr = 0;
constexpr OSStatus kParamErr = -50;
constexpr OSStatus kInvalidProperty = -10879;
constexpr OSStatus kInvalidParameter = -10878;
constexpr OSStatus kInvalidElement = -10877;
constexpr OSStatus kNoConnection = -10876;
constexpr OSStatus kFailedInitialization = -10875;
constexpr OSStatus kTooManyFramesToProcess = -10874;
constexpr OSStatus kFormatNotSupported = -10868;
constexpr OSStatus kUninitialized = -10867;
constexpr OSStatus kInvalidScope = -10866;
constexpr OSStatus kPropertyNotWritable = -10865;
constexpr OSStatus kCannotDoInCurrentContext = -10863;
constexpr OSStatus kInvalidPropertyValue = -10851;
constexpr OSStatus kUnimplemented = -4;

// Scopes.
constexpr uint32_t kScopeGlobal = 0;
constexpr uint32_t kScopeInput = 1;
constexpr uint32_t kScopeOutput = 2;

// Selectors that Lookup maps to methods.
constexpr int16_t kInitializeSelect = 1;
constexpr int16_t kUninitializeSelect = 2;
constexpr int16_t kGetPropertyInfoSelect = 3;
constexpr int16_t kGetPropertySelect = 4;
constexpr int16_t kSetPropertySelect = 5;
constexpr int16_t kGetParameterSelect = 6;
constexpr int16_t kSetParameterSelect = 7;
constexpr int16_t kResetSelect = 9;
constexpr int16_t kAddPropertyListenerSelect = 10;
constexpr int16_t kRemovePropertyListenerSelect = 11;
constexpr int16_t kRenderSelect = 14;
constexpr int16_t kAddRenderNotifySelect = 15;
constexpr int16_t kRemoveRenderNotifySelect = 16;
constexpr int16_t kScheduleParametersSelect = 17;
constexpr int16_t kRemovePropertyListenerWithUserDataSelect = 18;

// Property ids. Sizes and layouts are given beside each.
constexpr uint32_t kPropClassInfo = 0;             // global; bytes of the state chunk (get and set)
constexpr uint32_t kPropParameterList = 3;         // global; uint32_t ids, one per parameter
constexpr uint32_t kPropParameterInfo = 4;         // global, element = parameter id; ParameterInfo
constexpr uint32_t kPropStreamFormat = 8;          // input or output, element 0; StreamFormat
constexpr uint32_t kPropLatency = 12;              // global; double seconds (read only)
constexpr uint32_t kPropSupportedNumChannels = 13; // global; ChannelInfo[] (read only)
constexpr uint32_t kPropMaximumFramesPerSlice = 14; // global; uint32_t
constexpr uint32_t kPropBypassEffect = 21;          // global; uint32_t 0 or 1
constexpr uint32_t kPropSetRenderCallback = 23;     // input, element 0; RenderCallback
constexpr uint32_t kPropFactoryPresets =
    24; // global; uint32_t count of factory presets (read only)
constexpr uint32_t kPropParameterStringFromValue = 33; // global; ParameterText (get: fills text)
constexpr uint32_t kPropOfflineRender = 37;            // global; uint32_t 0 or 1
constexpr uint32_t kPropParameterValueFromString = 38; // global; ParameterText (get: fills value)
constexpr uint32_t kPropCocoaUI = 4013;                // global; ViewInfo (read only)

// This platform's own properties, for a host that runs the plug-in without its editor. Their ids
// lie in the range that Audio Units leave to a plug-in's own properties.
// global, element = one of the kEditorText values; set only: the text's UTF-8 bytes without a
// terminator, stored as though typed into that field of the editor.
constexpr uint32_t kPropEditorText = 64000;
constexpr uint32_t kEditorTextSrtHost = 0;
constexpr uint32_t kEditorTextSrtStreamId = 1;
constexpr uint32_t kEditorTextSrtPassphrase = 2;
// global, element = one of the kOutput values; get only: OutputStatus, what the editor's status
// line and dropout counter of that output show.
constexpr uint32_t kPropOutputStatus = 64001;
constexpr uint32_t kOutputNdi = 0;
constexpr uint32_t kOutputSrt = 1;

// global; get only: uint32_t, the plug-in's version as major << 16 | minor << 8 | patch.
constexpr uint32_t kPropPluginVersion = 64002;

constexpr uint32_t kStatusTextSize = 512;

struct OutputStatus
{
  int32_t kind;                 // 0 off, 1 live, 2 starting or waiting, 3 error
  uint32_t dropouts;            // the output's dropout count
  char text[kStatusTextSize];   // UTF-8, NUL-terminated; a passphrase in it is hidden
  char detail[kStatusTextSize]; // likewise; empty for none
};

struct StreamFormat
{
  double sampleRate;
  uint32_t channels; // non-interleaved 32-bit float buffers, one per channel
};

struct ChannelInfo
{
  int16_t inChannels;
  int16_t outChannels;
};

constexpr uint32_t kParameterNameSize = 64;
constexpr uint32_t kParameterUnitSize = 16;
constexpr uint32_t kParameterTextSize = 128;

struct ParameterInfo
{
  char name[kParameterNameSize]; // UTF-8, NUL-terminated
  char unit[kParameterUnitSize];
  float minValue;
  float maxValue;
  float defaultValue;
  uint32_t stepCount; // 0 for continuous; number of steps for bool, enum and int
  uint32_t flags;
};

struct ParameterText
{
  uint32_t paramId;
  float value; // in: the value (StringFromValue); out: the value (ValueFromString)
  char text[kParameterTextSize]; // out: the display text (StringFromValue); in: the text
                                 // (ValueFromString)
};

struct AudioTimeStamp
{
  double sampleTime;
  uint64_t hostTime;
  uint32_t flags;
};

struct AudioBuffer
{
  uint32_t numberChannels; // always 1 here: non-interleaved
  uint32_t dataByteSize;
  void* data; // float samples; null asks the callee to supply its own buffer
};

constexpr uint32_t kMaxBuffers = 8;

struct AudioBufferList
{
  uint32_t numberBuffers;
  AudioBuffer buffers[kMaxBuffers];
};

// The host's input supplier: fills ioData with inNumberFrames frames of bus inBusNumber.
using RenderCallbackProc = OSStatus (*)(void* inRefCon, uint32_t* ioActionFlags,
                                        const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                        uint32_t inNumberFrames, AudioBufferList* ioData);

struct RenderCallback
{
  RenderCallbackProc inputProc; // null: the effect has no input
  void* inputProcRefCon;
};

using PropertyListenerProc = void (*)(void* inRefCon, AudioComponentInstance inUnit, uint32_t inID,
                                      uint32_t inScope, uint32_t inElement);

// The editor: the bundle-relative path of the view's executable and the name of its view factory.
// The host looks up "<factoryClassName>_Create" in the plug-in's executable; see the editor layer.
struct ViewInfo
{
  char bundleExecutable[256];
  char factoryClassName[64];
};

// The editor that "<factoryClassName>_Create" makes: the plug-in's handle and the functions the
// host drives it with, all on the host's main thread.
struct EditorView
{
  void* view;
  // Handles window events and draws the frames that fall due, waiting up to timeoutMs for
  // events. Returns 0 once the user has closed the window, else 1.
  int (*pump)(void* view, int timeoutMs);
  // Draws the page and writes it as a PNG file; returns 1 when written.
  int (*writeSnapshot)(void* view, const char* pngPath);
  // Closes the editor; the handle is invalid afterwards.
  void (*close)(void* view);
};

constexpr uint32_t kEditorViewWindow = 0;    // a window on the X display
constexpr uint32_t kEditorViewOffscreen = 1; // a surface in memory, for snapshots

// Makes the editor of the plug-in in the factory block `self`. Returns kNoErr and fills outView,
// or an error (no display, no editor, editor already open).
using ViewCreateProc = OSStatus (*)(void* self, uint32_t kind, EditorView* outView);

// Method signatures. self is the plug-in interface block returned by the factory.
// [main-thread]
using InitializeProc = OSStatus (*)(void* self);
using UninitializeProc = OSStatus (*)(void* self);
using GetPropertyInfoProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                         uint32_t inElement, uint32_t* outDataSize,
                                         uint8_t* outWritable);
using GetPropertyProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                     uint32_t inElement, void* outData, uint32_t* ioDataSize);
using SetPropertyProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                     uint32_t inElement, const void* inData, uint32_t inDataSize);
using AddPropertyListenerProc = OSStatus (*)(void* self, uint32_t inID, PropertyListenerProc proc,
                                             void* userData);
using RemovePropertyListenerProc = OSStatus (*)(void* self, uint32_t inID,
                                                PropertyListenerProc proc);
using RemovePropertyListenerWithUserDataProc = OSStatus (*)(void* self, uint32_t inID,
                                                            PropertyListenerProc proc,
                                                            void* userData);
// [any-thread]
using GetParameterProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                      uint32_t inElement, float* outValue);
using SetParameterProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                      uint32_t inElement, float inValue,
                                      uint32_t inBufferOffsetInFrames);
// [audio-thread]
using ResetProc = OSStatus (*)(void* self, uint32_t inScope, uint32_t inElement);
using RenderProc = OSStatus (*)(void* self, uint32_t* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber,
                                uint32_t inNumberFrames, AudioBufferList* ioData);
using RenderNotifyProc = OSStatus (*)(void* self, RenderCallbackProc proc, void* userData);
using ScheduleParametersProc = OSStatus (*)(void* self, const void* events, uint32_t numEvents);

using ComponentMethod = void* (*)(); // cast to the signature of the selector's method

// The block that the factory returns; the framework's factory appends its own fields behind it.
struct AudioComponentPlugInInterface
{
  OSStatus (*Open)(void* self, AudioComponentInstance mInstance);
  OSStatus (*Close)(void* self);
  ComponentMethod (*Lookup)(int16_t selector);
  void* reserved;
};

struct AudioComponentDescription
{
  uint32_t componentType;
  uint32_t componentSubType;
  uint32_t componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
};

// Exported by the bundle's executable.
using FactoryFunction = AudioComponentPlugInInterface* (*)(const AudioComponentDescription* inDesc);

constexpr uint32_t kTypeEffect = fourCC("aufx");

// This platform's idle entry: the host's main thread calls it every 20 ms while the instance is
// open (it stands in for the framework's own idle timer). [main-thread]
constexpr int16_t kIdleSelect = 100;
using IdleProc = OSStatus (*)(void* self);

// This platform's older single-function entry, standing in for the Component Manager's. `what` is
// kEntryOpenSelect (self: the AudioComponentInstance; result: AudioComponentPlugInInterface**
// that receives the opened block), kEntryCloseSelect (self: the block; closes and frees it), or a
// method selector (result: ComponentMethod* that receives the method, null for an unknown one).
// [main-thread]
constexpr int16_t kEntryOpenSelect = -1;
constexpr int16_t kEntryCloseSelect = -2;
using EntryFunction = OSStatus (*)(int16_t what, void* self, void* result);

} // namespace iplug::au
