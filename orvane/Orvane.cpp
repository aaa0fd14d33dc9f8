/*
 * Implements the plug-in: the render thread passes audio through and pushes a level-scaled copy
 * into the NDI and SRT senders' capture inputs, and the main-thread idle tick starts, reconfigures
 * or stops each sender from the parameters and SRT texts. State crosses threads through atomics
 * and two mutexes. A state restore leaves the editor size and modified mark in atomics for the
 * idle tick to take, and requests a page rebuild through mRelayout. Editor sizes travel as one
 * 64-bit value, width in the high half. The editor always opens at its design size with a draw
 * scale that makes it show the stored size.
 */
#include "orvane/Orvane.h"

#include "orvane/panel/RedactPassphrase.h"
#include "orvane/plugin/Accents.h"
#include "orvane/plugin/EditorSize.h"
#include "orvane/plugin/StateChunk.h"
#include "orvane/srt/Chain.h"
#include "orvane/stream/DenormalGuard.h"
#include "orvane/stream/FeedNames.h"
#include "orvane/stream/SrtAddress.h"
#include "platform/igraphics/EditorView.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ITextControl.h"
#include "platform/iplug/AppSupportPath.h"
#include "platform/iplug/Config.h"
#include "platform/iplug/IPlugAUFactory.h"
#include "telmarro/updates/dataDirectory.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

using iplug::IParam;

namespace
{

using orvane::srt::Settings;

// Indexed by the "SRT bitrate" parameter; index 0 is shown as "auto" and hands the sender a
// bitrate of 0.
constexpr int kSrtBitrates[] = {0, 96, 128, 160, 192};
// Highest valid index, 4, used to clamp the bitrate parameter before indexing the table.
constexpr int kLastBitrateIndex = static_cast<int>(std::size(kSrtBitrates)) - 1;

// Level range of both outputs; kSilentLevelDb sits just above the minimum, so the bottom of the
// range gives gain 0.
constexpr double kLevelMinDb = -60.0;
constexpr double kLevelMaxDb = 12.0;
constexpr double kLevelStepDb = 0.1;
constexpr double kMillisecondsPerSecond = 1000.0;
// The buffer default follows the capture input's own default delay, converted to milliseconds.
constexpr double kBufferDefaultMs =
    orvane::stream::FeedInput::kDefaultDelaySeconds * kMillisecondsPerSecond;
constexpr double kBufferMinMs = 10.0;
constexpr double kBufferMaxMs = 1000.0;
constexpr double kWholeStep = 1.0;
constexpr double kDecibelsPerDecade = 20.0;
constexpr double kDecimalBase = 10.0;

constexpr const char* kTitleText = "ORVANE";
constexpr const char* kUpdateProductKey = "orvane";

// Built once per instance; "1-1 2-2" allows mono or stereo with matching input and output, and
// plugDoesChunks routes state through SerializeState and UnserializeState.
iplug::Config makeConfig()
{
  iplug::Config config;
  config.nParams = Orvane::kNumParams;
  config.nPresets = 1;
  config.channelIOStr = "1-1 2-2";
  config.pluginName = "Orvane";
  config.productName = "Orvane";
  config.mfrName = "Telmarro";
  config.vendorVersion = orvane::kVendorVersion;
  config.uniqueID = iplug::au::fourCC("TmCv");
  config.mfrID = iplug::au::fourCC("Tlmr");
  config.latency = 0;
  config.plugDoesMidiIn = false;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  config.plugDoesChunks = true;
  config.plugType = 0;
  config.plugHasUI = true;
  config.plugWidth = orvane::plugin::kDesignWidth;
  config.plugHeight = orvane::plugin::kDesignHeight;
  config.plugMinWidth = orvane::plugin::kMinEditorWidth;
  config.plugMaxWidth = orvane::plugin::kMaxEditorWidth;
  config.plugMinHeight = orvane::plugin::kMinEditorHeight;
  config.plugMaxHeight = orvane::plugin::kMaxEditorHeight;
  config.plugHostResize = true;
  config.bundleID = "com.Telmarro.audiounit.Orvane";
  config.appGroupID = "group.com.Telmarro.Orvane";
  return config;
}

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
int nearest(double value)
{
  return static_cast<int>(std::lround(value));
}

// Formats a level: -60.0 shows "-inf", while -6.04 shows "-6.0".
void levelDisplay(double value, WDL_String& display)
{
  if (value <= Orvane::kSilentLevelDb)
    display.Set("-inf");
  else
    display.SetFormatted(0, "%.1f", value);
}

} // namespace

// Parameters come first, because the update setup and editor hooks run after them. The worker
// receives its own share of the update check.
Orvane::Orvane(const iplug::InstanceInfo& info)
    : iplug::IPlugAU(info, makeConfig())
{
  initParameters();
  mAccentIndex.store(orvane::plugin::kDawColorAccent, std::memory_order_relaxed);

  WDL_String appSupport;
  iplug::AppSupportPath(appSupport);
  telmarro::updates::Config updates;
  updates.productKey = kUpdateProductKey;
  updates.currentVersion = kVersionText;
  updates.directory = telmarro::dataDirectory(appSupport.Get());
  updates.feedUrl = std::string(telmarro::updates::kDefaultFeedUrl);
  mUpdateCheck = std::make_shared<telmarro::updates::UpdateCheck>(std::move(updates));
  mUpdateWorker.emplace(mUpdateCheck);

  installEditorHooks();
}

Orvane::~Orvane()
{
  // The editor's controls may call back into this instance while they go.
  CloseWindow();
  // The SRT sender plays its stream out to the receiver while the NDI sender stops; its own
  // destruction waits for that.
  mSrt.stop();
  // NDI stop, followed by giving back this instance's feed name in the process-wide name registry.
  mNdi.stop();
  orvane::stream::FeedNames::process().release(this);
}

void Orvane::initParameters()
{
  // Shows the buffer as milliseconds and as samples at the current rate: 50 ms at 48000 Hz shows
  // "50 ms · 2400".
  const auto bufferDisplay = [this](double value, WDL_String& display)
  {
    display.SetFormatted(0, "%d ms \u00b7 %d", nearest(value),
                         nearest(value / kMillisecondsPerSecond * GetSampleRate()));
  };

  GetParam(kParamBypass)->InitBool("Bypass", false);
  GetParam(kParamNdi)->InitBool("NDI", true);
  GetParam(kParamNdiLevel)
      ->InitDouble("NDI level", 0.0, kLevelMinDb, kLevelMaxDb, kLevelStepDb, "dB", 0, "",
                   IParam::ShapeLinear());
  GetParam(kParamNdiLevel)->SetDisplayFunc(levelDisplay);
  // An exponential shape over 10 to 1000 ms gives short buffers more of the control's travel.
  GetParam(kParamNdiBuffer)
      ->InitDouble("NDI buffer", kBufferDefaultMs, kBufferMinMs, kBufferMaxMs, kWholeStep, "smp", 0,
                   "", IParam::ShapeExp());
  GetParam(kParamNdiBuffer)->SetDisplayFunc(bufferDisplay);
  GetParam(kParamSrt)->InitBool("SRT", false);
  GetParam(kParamSrtMode)->InitEnum("SRT mode", Settings::kModeCaller, {"Caller", "Listener"});
  GetParam(kParamSrtCodec)->InitEnum("SRT codec", Settings::kCodecAac, {"AAC", "PCM"});
  // These labels are replaced by the display function below, which names the actual rate.
  GetParam(kParamSrtBitrate)->InitEnum("SRT bitrate", 0, {"auto", "96", "128", "160", "192"}, "");
  GetParam(kParamSrtBitrate)
      ->SetDisplayFunc(
          [this](double value, WDL_String& display)
          {
            // An index of 0 or below shows the rate aacKbps picks for the SRT input's current
            // channel count. Other indexes read the table clamped at its top, so 3 shows "160
            // kbps".
            const int n = nearest(value);
            if (n <= 0)
              display.SetFormatted(0, "auto %d kbps",
                                   orvane::srt::Chain::aacKbps(0, mSrt.input().channels()));
            else
              display.SetFormatted(0, "%d kbps", kSrtBitrates[std::min(n, kLastBitrateIndex)]);
          });
  GetParam(kParamSrtPort)
      ->InitInt("SRT port", Settings::kDefaultPort, Settings::kMinPort, Settings::kMaxPort, "");
  GetParam(kParamSrtLatency)
      ->InitDouble("SRT latency", Settings::kDefaultLatencyMs, Settings::kMinLatencyMs,
                   Settings::kMaxLatencyMs, kWholeStep, "ms", 0, "", IParam::ShapeExp());
  GetParam(kParamSrtLatency)
      ->SetDisplayFunc([](double value, WDL_String& display)
                       { display.SetFormatted(0, "%d", nearest(value)); });
  GetParam(kParamSrtLevel)
      ->InitDouble("SRT level", 0.0, kLevelMinDb, kLevelMaxDb, kLevelStepDb, "dB", 0, "",
                   IParam::ShapeLinear());
  GetParam(kParamSrtLevel)->SetDisplayFunc(levelDisplay);
  GetParam(kParamSrtBuffer)
      ->InitDouble("SRT buffer", kBufferDefaultMs, kBufferMinMs, kBufferMaxMs, kWholeStep, "smp", 0,
                   "", IParam::ShapeExp());
  GetParam(kParamSrtBuffer)->SetDisplayFunc(bufferDisplay);
}

// The guard lives for the whole block and covers the pass-through and both captures.
void Orvane::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
  const orvane::stream::DenormalGuard denormalGuard;

  const int nOut = NChannelsConnected(iplug::kOutput);
  // Pass-through happens only when the host gives an output buffer, at least one frame and at
  // least one connected output channel.
  if (outputs != nullptr && nFrames >= 1 && nOut >= 1)
    PassThroughBuffers(inputs, NChannelsConnected(iplug::kInput), outputs, nOut, nFrames);

  // Offline renders go to the host only and never reach the senders.
  if (GetRenderingOffline())
    return;
  // Both capture inputs receive every online block, each with its own level.
  captureInto(mNdi.input(), kParamNdiLevel, inputs, nFrames);
  captureInto(mSrt.input(), kParamSrtLevel, inputs, nFrames);
}

void Orvane::captureInto(orvane::stream::FeedInput& input, int levelParam, iplug::sample** inputs,
                         int nFrames)
{
  const double level = GetParam(levelParam)->Value();
  // Gain is 10^(dB/20), so -6 dB gives about 0.501 and +12 dB about 3.98. A level at or below
  // kSilentLevelDb gives exactly 0.
  const float gain = level <= kSilentLevelDb
                         ? 0.0f
                         : static_cast<float>(std::pow(kDecimalBase, level / kDecibelsPerDecade));
  input.push(inputs, NChannelsConnected(iplug::kInput), nFrames, gain);
}

// Runs every idle tick, so the feed name is claimed again and the sender is run again on each tick
// while the output is on.
void Orvane::syncNdi()
{
  orvane::stream::FeedNames& names = orvane::stream::FeedNames::process();
  const bool on = GetParam(kParamNdi)->Bool() && !GetParam(kParamBypass)->Bool();
  if (!on)
  {
    // Stopping before releasing the name ensures the sender is no longer using it when another
    // instance may claim it.
    mNdi.stop();
    names.release(this);
    mNdiNameShared = false;
    return;
  }
  prepareInput(mNdi.input(), kParamNdiBuffer);
  try
  {
    // If claim throws bad_alloc, run is never reached and mNdiNameShared keeps its previous value.
    mNdi.run(names.claim(this, feedBaseName()));
    mNdiNameShared = names.shared(this);
  }
  catch (const std::bad_alloc&)
  {
    // No memory for the name: the sender keeps what it has, and the next tick asks again.
  }
}

void Orvane::prepareInput(orvane::stream::FeedInput& input, int bufferParam)
{
  input.setSampleRate(GetSampleRate());
  // The buffer parameter is in milliseconds and the input takes seconds: 250 ms gives 0.25.
  input.setDelaySeconds(GetParam(bufferParam)->Value() / kMillisecondsPerSecond);
  // The host set the input layout before it started rendering: a sender that starts now starts
  // with the channel count of the first block instead of restarting at it.
  input.setChannels(NChannelsConnected(iplug::kInput));
}

void Orvane::syncSrt()
{
  if (!GetParam(kParamSrt)->Bool() || GetParam(kParamBypass)->Bool())
  {
    mSrt.stop();
    return;
  }
  try
  {
    runSrt();
  }
  catch (const std::bad_alloc&)
  {
    // No memory for the settings' texts: the sender keeps what it has until the next tick.
  }
}

// Rebuilds the whole settings from the parameters on each call; any bad_alloc from the string
// copies propagates to syncSrt.
void Orvane::runSrt()
{
  // One copy under the mutex gives host, stream id and passphrase from the same moment.
  const SrtText text = srtText();
  orvane::srt::Settings settings;
  settings.mode = GetParam(kParamSrtMode)->Int();
  settings.codec = GetParam(kParamSrtCodec)->Int();
  settings.host = orvane::stream::splitSrtAddress(text.host).host;
  settings.port = GetParam(kParamSrtPort)->Int();
  settings.latency = nearest(GetParam(kParamSrtLatency)->Value());
  settings.streamId = text.streamId;
  settings.passphrase = text.passphrase;
  // Clamping keeps a stray enum value in the table: 7 becomes 4, giving 192.
  settings.bitrate =
      kSrtBitrates[std::clamp(GetParam(kParamSrtBitrate)->Int(), 0, kLastBitrateIndex)];
  settings.serviceName = orvane::srt::Settings::kDefaultServiceName;
  prepareInput(mSrt.input(), kParamSrtBuffer);
  mSrt.run(settings);
}

// Compares with the last label applied, so the control is touched only when the label changes. An
// empty label shows kTitleText.
void Orvane::syncTitle()
{
  WDL_String label;
  trackLabel(label);
  if (std::string(label.Get()) == mTrackLabel.Get())
    return;
  mTrackLabel.Set(label.Get());
  if (auto* title = textControlWithTag(kTitleTag))
    title->SetStr(label.GetLength() > 0 ? label.Get() : kTitleText);
}

// mStatusText changes only once the control is found, so a tick without the control tries again
// later.
void Orvane::syncStatusText()
{
  if (GetUI() == nullptr)
    return;
  const std::string text = std::string("Orvane ") + kVersionText + " \u00b7 " +
                           std::to_string(GetLatency()) + " samples latency";
  if (text == mStatusText)
    return;
  if (auto* status = textControlWithTag(kStatusTag))
  {
    status->SetStr(text.c_str());
    mStatusText = text;
  }
}

iplug::igraphics::ITextControl* Orvane::textControlWithTag(int tag) const
{
  iplug::igraphics::IGraphics* g = GetUI();
  // Null both while no editor is open and when the tagged control is not a text control.
  return g ? dynamic_cast<iplug::igraphics::ITextControl*>(g->GetControlWithTag(tag)) : nullptr;
}

Orvane::SrtText Orvane::srtText() const
{
  const std::lock_guard lock(mSrtTextMutex);
  return mSrtText;
}

// Copies field by field under the same mutex that srtText reads under.
void Orvane::setSrtText(const SrtText& text)
{
  const std::lock_guard lock(mSrtTextMutex);
  mSrtText.host = text.host;
  mSrtText.streamId = text.streamId;
  mSrtText.passphrase = text.passphrase;
}

void Orvane::trackLabel(WDL_String& label) const
{
  label.Set("");
}

std::string Orvane::feedBaseName() const
{
  return "Orvane";
}

// ---- Editor hooks, size, accent colour and page rebuild

namespace
{

using iplug::igraphics::IColor;
using iplug::igraphics::IGraphics;
using orvane::plugin::EditorSize;

constexpr int kEditorFps = 60;
constexpr float kSavedAspectTolerance = 0.01f;
constexpr int kHalfBits = 32;
constexpr uint64_t kLowHalf = 0xFFFFFFFFu;

// Width goes in the high 32 bits and height in the low 32: 800×500 packs to (800 << 32) | 500.
// Since 0 marks "no size", a 0×0 size cannot be stored.
uint64_t packSize(const EditorSize& size)
{
  return (uint64_t(uint32_t(size.width)) << kHalfBits) | uint64_t(uint32_t(size.height));
}

// The exact inverse of packSize, including negative values through the uint32 casts.
EditorSize unpackSize(uint64_t packed)
{
  return {int32_t(uint32_t(packed >> kHalfBits)), int32_t(uint32_t(packed & kLowHalf))};
}

} // namespace

// Defines the graphics factory that the editor hook below calls, setting the bundle and app-group
// ids that makeConfig also uses.
iplug::igraphics::IGraphics* iplug::igraphics::MakeGraphics(IGEditorDelegate& delegate, int width,
                                                            int height, int fps, float scale)
{
  auto* graphics = new IGraphics(delegate, width, height, fps, scale);
  graphics->SetBundleID("com.Telmarro.audiounit.Orvane");
  graphics->SetAppGroupID("group.com.Telmarro.Orvane");
  graphics->SetSharedResourcesSubPath("Orvane");
  return graphics;
}

void Orvane::installEditorHooks()
{
  // Taking the restored state first lets a size restored before the editor opens become the editor
  // size this lambda reads.
  mMakeGraphicsFunc = [this]
  {
    takeRestoredState();
    int w = 0;
    int h = 0;
    GetEditorSize(w, h);
    // The page opens showing the stored size itself, so that a saved size comes back whole.
    float scale = orvane::plugin::drawScaleFor({w, h});
    // The negated comparison also replaces a NaN scale with 1.
    if (!(scale > 0.f))
      scale = 1.f;
    return iplug::igraphics::MakeGraphics(*this, orvane::plugin::kDesignWidth,
                                          orvane::plugin::kDesignHeight, kEditorFps, scale);
  };
  mLayoutFunc = [this](IGraphics* g)
  {
    layout(g);
  };
}

void Orvane::OnParamChangeUI(int paramIdx, iplug::EParamSource)
{
  // The layout records the mode and codec it built, starting at -1. Any change from those values
  // requests a rebuild, which the idle tick carries out.
  if (paramIdx == kParamSrtMode &&
      static_cast<int32_t>(GetParam(paramIdx)->Value()) != mLaidOutSrtMode.load())
    mRelayout.store(true);
  else if (paramIdx == kParamSrtCodec &&
           static_cast<int32_t>(GetParam(paramIdx)->Value()) != mLaidOutSrtCodec.load())
    mRelayout.store(true);
}

// Writes the fitted size back in place. It returns true only when the request was in range and
// already fitted, so the host keeps its own size.
bool Orvane::ConstrainEditorResize(int& width, int& height) const
{
  const bool inRange = orvane::plugin::editorSizeInRange(width, height);
  const EditorSize fitted = orvane::plugin::fitEditorSize(width, height);
  const bool unchanged = fitted.width == width && fitted.height == height;
  width = fitted.width;
  height = fitted.height;
  return inRange && unchanged;
}

void Orvane::OnParentWindowResize(int width, int height)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  // The platform scale is taken before fitting, so platformScale and later state saves match the
  // new window.
  mPlatformScale = g->GetPlatformWindowScale();
  const EditorSize fitted = orvane::plugin::fitEditorSize(width, height);
  showEditorSize(fitted, false);
  SetEditorSize(fitted.width, fitted.height);
}

// Skips the resize when the window already has this size, but always records the surface size.
void Orvane::showEditorSize(EditorSize size, bool needsPlatformResize)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  // The page shows the size itself, so that the size stored and the size saved while the editor
  // is open are one and the same.
  if (g->WindowWidth() != size.width || g->WindowHeight() != size.height)
    g->Resize(orvane::plugin::kDesignWidth, orvane::plugin::kDesignHeight,
              orvane::plugin::drawScaleFor(size), needsPlatformResize);
  noteSurfaceSize();
}

void Orvane::EditorResizeFromUI(int width, int height, bool needsPlatformResize)
{
  // The base class resizes first; the size is then packed straight into mSurfaceSize without
  // reading it back from the surface.
  IPlugAU::EditorResizeFromUI(width, height, needsPlatformResize);
  // Noted at once: a corner drag may end just before the host saves and closes, with no idle
  // tick in between.
  mSurfaceSize.store(packSize({width, height}));
}

bool Orvane::trackColour(int&, int&, int&) const
{
  return false;
}

// The DAW-colour accent uses the track colour when the host gives one. Otherwise, and for any
// other index, it takes the table entry at validAccentIndex(index).
IColor Orvane::resolvedAccent(int alpha) const
{
  const int index = mAccentIndex.load(std::memory_order_relaxed);
  int red = 0;
  int green = 0;
  int blue = 0;
  if (index == orvane::plugin::kDawColorAccent && trackColour(red, green, blue))
    return IColor(alpha, red, green, blue);
  const orvane::plugin::Accent& accent =
      orvane::plugin::kAccents[size_t(orvane::plugin::validAccentIndex(index))];
  return IColor(alpha, accent.red, accent.green, accent.blue);
}

void Orvane::setAccentIndex(int index)
{
  const int32_t value = orvane::plugin::validAccentIndex(index);
  // exchange returns the previous index, so storing the same index requests no rebuild.
  if (mAccentIndex.exchange(value) != value)
    mRelayout.store(true);
}

float Orvane::platformScale() const
{
  const IGraphics* g = GetUI();
  // Reads the live scale while the editor is open, and otherwise the value last noted.
  return g ? g->GetPlatformWindowScale() : mPlatformScale;
}

float Orvane::editorScale() const
{
  // The surface width in whole points divided by the design width. For a hypothetical 600-point
  // design at draw scale 1.5006, 900.36 truncates to 900 and gives exactly 1.5.
  if (const IGraphics* g = GetUI())
    return float(static_cast<int>(float(g->Width()) * g->GetDrawScale())) /
           float(orvane::plugin::kDesignWidth);
  const int width = GetEditorWidth();
  // While closed this is the stored editor width over the design width, or 1 when no width is
  // stored.
  return width > 0 ? float(width) / float(orvane::plugin::kDesignWidth) : 1.f;
}

void Orvane::applyEditorScale(float scale)
{
  IGraphics* g = GetUI();
  if (!g)
    return;
  // The scale becomes a rounded window size, which is fitted to the editor size rule and then
  // turned back into the draw scale that shows that fitted size.
  const EditorSize fitted = orvane::plugin::fitEditorSize(
      int(std::lroundf(float(orvane::plugin::kDesignWidth) * scale)),
      int(std::lroundf(float(orvane::plugin::kDesignHeight) * scale)));
  g->Resize(orvane::plugin::kDesignWidth, orvane::plugin::kDesignHeight,
            orvane::plugin::editorScaleFor(fitted.width, fitted.height), true);
  noteSurfaceSize();
}

void Orvane::refreshPlatformScale()
{
  if (const IGraphics* g = GetUI())
    mPlatformScale = g->GetPlatformWindowScale();
  noteSurfaceSize();
}

void Orvane::noteSurfaceSize()
{
  const IGraphics* g = GetUI();
  // Stores 0 while closed, so serializeState falls back to the stored editor size.
  mSurfaceSize.store(g ? packSize({g->WindowWidth(), g->WindowHeight()}) : 0);
}

void Orvane::takeRestoredState()
{
  // exchange(0) takes the restored size once. While an editor is open it is dropped, because
  // OnParentWindowResize and the surface drive the size then.
  const uint64_t size = mRestoredEditorSize.exchange(0);
  if (size != 0 && !GetUI())
  {
    const EditorSize restored = unpackSize(size);
    SetEditorSize(restored.width, restored.height);
  }
  // -1 means no restored mark. Otherwise the restore sets the modified flag, drops the old
  // snapshot and clears the sticky flag, and a fresh snapshot is requested.
  const int32_t mark = mRestoredMark.exchange(-1);
  if (mark >= 0)
  {
    mModified = mark != 0;
    mSnapshot.clear();
    mModifiedSticky = false;
    mRetakeSnapshot.store(true);
  }
}

void Orvane::rebuildEditorIfRequested()
{
  IGraphics* g = GetUI();
  // Returns before consuming the request, so an open text entry delays the rebuild to a later tick
  // instead of cancelling it.
  if (g && g->IsTextEntryOpen())
    return;
  // With no editor open, the request is consumed and dropped; the next layout builds from current
  // state anyway.
  if (!mRelayout.exchange(false) || !g)
    return;
  g->RemoveAllControls();
  if (mLayoutFunc)
    mLayoutFunc(g);
  // New controls start without values, so every parameter's value is sent to them again.
  for (int i = 0; i < NParams(); ++i)
    SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
  g->SetAllControlsDirty();
}

void Orvane::OnIdle()
{
  // Senders sync first. takeRestoredState runs before the rebuild and before updatePresetMark, so
  // an accent or mark left by a restore is in place when those steps run.
  syncNdi();
  syncSrt();
  refreshPlatformScale();
  takeRestoredState();
  rebuildEditorIfRequested();
  syncTitle();
  runPendingPresetSave();
  updatePresetMark();
  syncStatusText();
}

// ---- The host's view of the SRT fields and the status lines

bool Orvane::SetEditorText(uint32_t field, const std::string& text)
{
  // Host field ids map onto the same setter the SRT text fields use; an unknown id returns false
  // with nothing stored.
  switch (field)
  {
  case iplug::au::kEditorTextSrtHost:
    setSrtFieldText(SrtField::Host, text);
    return true;
  case iplug::au::kEditorTextSrtStreamId:
    setSrtFieldText(SrtField::StreamId, text);
    return true;
  case iplug::au::kEditorTextSrtPassphrase:
    setSrtFieldText(SrtField::Passphrase, text);
    return true;
  default:
    return false;
  }
}

bool Orvane::GetOutputStatus(uint32_t output, OutputStatusText& status) const
{
  // An unknown output returns false with status untouched; known outputs fill the kind, the
  // redacted text and detail, and the dropouts.
  stream_panel::StateLine line;
  switch (output)
  {
  case iplug::au::kOutputNdi:
    line = ndiStateLine();
    status.dropouts = ndiDropouts();
    break;
  case iplug::au::kOutputSrt:
    line = srtStateLine();
    status.dropouts = srtDropouts();
    break;
  default:
    return false;
  }
  status.kind = line.kind;
  status.text = stream_panel::redactPassphrase(line.text);
  status.detail = stream_panel::redactPassphrase(line.detail);
  return true;
}

// ---- State chunk

bool Orvane::SerializeState(iplug::IByteChunk& chunk) const
{
  return serializeState(chunk, false);
}

int Orvane::UnserializeState(const iplug::IByteChunk& chunk, int startPos)
{
  return unserializeState(chunk, startPos, false);
}

// The editor size comes from a restored size not yet taken, else the open surface's size, else the
// stored editor size.
bool Orvane::serializeState(iplug::IByteChunk& chunk, bool forPreset) const
{
  orvane::plugin::StateChunk state;
  state.accent = mAccentIndex.load();
  const uint64_t restored = mRestoredEditorSize.load();
  const uint64_t surface = mSurfaceSize.load();
  EditorSize size = unpackSize(restored != 0 ? restored : surface);
  if (restored == 0 && surface == 0)
    GetEditorSize(size.width, size.height);
  state.editorWidth = size.width;
  state.editorHeight = size.height;
  {
    const std::lock_guard lock(mPresetMutex);
    // Cuts the name at its first NUL byte; with none, find returns npos and substr keeps the whole
    // name.
    state.presetName = mPresetName.substr(0, mPresetName.find('\0'));
  }
  const int32_t restoredMark = mRestoredMark.load();
  // A mark a restore left and the idle tick has not yet taken takes priority over the live flags.
  state.modified = restoredMark >= 0 ? restoredMark != 0 : (mModifiedSticky || mModified);
  // Values are written in parameter index order; unserializeState reads them back by the same
  // index.
  for (int i = 0; i < NParams(); ++i)
    state.values.push_back(GetParam(i)->Value());
  state.hostBypass = GetBypassed();
  const SrtText text = srtText();
  // A preset holds no passphrase, neither its own text nor one inside a whole host address.
  state.srtHost = forPreset ? stream_panel::withoutPassphrase(text.host) : text.host;
  state.srtStreamId = text.streamId;
  // A preset gets an empty passphrase string.
  state.srtPassphrase = forPreset ? std::string() : text.passphrase;
  return state.write(chunk);
}

int Orvane::unserializeState(const iplug::IByteChunk& chunk, int startPos, bool forPreset)
{
  using orvane::plugin::StateChunk;
  StateChunk state;
  int end = -1;
  // A chunk that is not in this plug-in's format goes to the plain parameter reader. A damaged
  // chunk returns -1 before any state is changed.
  switch (StateChunk::read(chunk, startPos, size_t(NParams()), state, end))
  {
  case StateChunk::ReadResult::NotOurs:
    return UnserializeParams(chunk, startPos);
  case StateChunk::ReadResult::Damaged:
    return -1;
  case StateChunk::ReadResult::Read:
    break;
  }

  const int32_t accent = orvane::plugin::validAccentIndex(state.accent);
  if (mAccentIndex.exchange(accent) != accent)
    mRelayout.store(true);

  int32_t width = state.editorWidth;
  int32_t height = state.editorHeight;
  // A saved size whose aspect differs from the design aspect by more than 0.01 is replaced by the
  // design size. For example, with a design aspect of 1.6, 1000×600 (1.667) falls back.
  if (width > 0 && height > 0 &&
      std::fabs(float(width) / float(height) - orvane::plugin::kDesignAspect) >
          kSavedAspectTolerance)
  {
    width = orvane::plugin::kDesignWidth;
    height = orvane::plugin::kDesignHeight;
  }
  // The saved width and height are stored even when they are not positive; only a positive pair
  // becomes a restored size.
  mSavedEditorWidth.store(width);
  mSavedEditorHeight.store(height);
  if (width > 0 && height > 0)
    mRestoredEditorSize.store(packSize(orvane::plugin::fitEditorSize(width, height)));

  // Each parameter goes straight from its old value to its new one (its default when the chunk
  // holds fewer values or no number for it), so no reader ever sees the defaults in between.
  for (int i = 0; i < NParams(); ++i)
  {
    IParam* param = GetParam(i);
    const bool stored = size_t(i) < state.values.size() && !std::isnan(state.values[size_t(i)]);
    param->Set(stored ? state.values[size_t(i)] : param->GetDefault());
  }
  {
    const std::lock_guard lock(mPresetMutex);
    mPresetName = state.presetName;
  }
  // A chunk without texts leaves the current SRT texts as they are.
  if (state.hasTexts)
  {
    const std::lock_guard lock(mSrtTextMutex);
    mSrtText.host = state.srtHost;
    mSrtText.streamId = state.srtStreamId;
    if (!forPreset)
      mSrtText.passphrase = state.srtPassphrase;
  }
  // Left for the idle tick, together with the snapshot retake, because the restore may run off the
  // main thread.
  mRestoredMark.store(state.modified ? 1 : 0);
  mRetakeSnapshot.store(true);
  OnParamReset(iplug::kPresetRecall);
  // Returns the position just past this state so the caller can read on.
  return end;
}

// ---- Entry points

Orvane* iplug::MakePlug(void* memory)
{
  iplug::InstanceInfo info;
  info.cocoaViewFactoryClassName = "Orvane_View";
  // With memory given, the instance is built in place and the caller owns that storage.
  if (memory != nullptr)
    return ::new (memory) Orvane(info);
  return new Orvane(info);
}

extern "C" iplug::au::AudioComponentPlugInInterface*
Orvane_Factory(const iplug::au::AudioComponentDescription* description)
{
  return iplug::IPlugAUFactory<Orvane, false>::Factory(description);
}

extern "C" iplug::au::OSStatus Orvane_Entry(int16_t what, void* self, void* result)
{
  return iplug::IPlugAUEntry(&Orvane_Factory, what, self, result);
}

extern "C" iplug::au::OSStatus Orvane_View_Create(void* self, uint32_t kind,
                                                  iplug::au::EditorView* outView)
{
  iplug::IPlugAU* plug = iplug::IPlugAUFactoryPlug(self);
  // A null plug returns kParamErr. Any exception from building the view becomes
  // kFailedInitialization so that nothing is thrown across the C entry point.
  if (plug == nullptr)
    return iplug::au::kParamErr;
  try
  {
    return iplug::igraphics::EditorView::create(*plug, kind, outView);
  }
  catch (...)
  {
    return iplug::au::kFailedInitialization;
  }
}
