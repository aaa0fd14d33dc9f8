#include "orvane/Orvane.h"

#include "orvane/stream/DenormalGuard.h"
#include "orvane/stream/FeedNames.h"
#include "orvane/stream/SrtAddress.h"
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

constexpr int kSrtBitrates[] = {0, 96, 128, 160, 192};
constexpr int kLastBitrateIndex = static_cast<int>(std::size(kSrtBitrates)) - 1;
constexpr int kAutoBitrateMono = 96;
constexpr int kAutoBitrateStereo = 192;
constexpr int32_t kDawColorAccent = 5;

constexpr double kLevelMinDb = -60.0;
constexpr double kLevelMaxDb = 12.0;
constexpr double kLevelStepDb = 0.1;
constexpr double kBufferDefaultMs = 40.0;
constexpr double kBufferMinMs = 10.0;
constexpr double kBufferMaxMs = 1000.0;
constexpr int kSrtPortDefault = 9000;
constexpr int kSrtPortMin = 1;
constexpr int kSrtPortMax = 65535;
constexpr double kSrtLatencyDefaultMs = 200.0;
constexpr double kSrtLatencyMinMs = 20.0;
constexpr double kSrtLatencyMaxMs = 8000.0;
constexpr double kWholeStep = 1.0;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kDecibelsPerDecade = 20.0;
constexpr double kDecimalBase = 10.0;

constexpr int kEditorWidth = 880;
constexpr int kEditorHeight = 562;
constexpr int kEditorMinWidth = 660;
constexpr int kEditorMaxWidth = 1760;
constexpr int kEditorMinHeight = 429;
constexpr int kEditorMaxHeight = 1144;
constexpr int kVendorVersion = 0x402;
constexpr const char* kVersionText = "0.4.2";
constexpr const char* kUpdateProductKey = "orvane";

iplug::Config makeConfig()
{
  iplug::Config config;
  config.nParams = Orvane::kNumParams;
  config.nPresets = 1;
  config.channelIOStr = "1-1 2-2";
  config.pluginName = "Orvane";
  config.productName = "Orvane";
  config.mfrName = "Telmarro";
  config.vendorVersion = kVendorVersion;
  config.uniqueID = iplug::au::fourCC("TmCv");
  config.mfrID = iplug::au::fourCC("Tlmr");
  config.latency = 0;
  config.plugDoesMidiIn = false;
  config.plugDoesMidiOut = false;
  config.plugDoesMPE = false;
  config.plugDoesChunks = true;
  config.plugType = 0;
  config.plugHasUI = true;
  config.plugWidth = kEditorWidth;
  config.plugHeight = kEditorHeight;
  config.plugMinWidth = kEditorMinWidth;
  config.plugMaxWidth = kEditorMaxWidth;
  config.plugMinHeight = kEditorMinHeight;
  config.plugMaxHeight = kEditorMaxHeight;
  config.plugHostResize = true;
  config.bundleID = "com.Telmarro.audiounit.Orvane";
  config.appGroupID = "group.com.Telmarro.Orvane";
  return config;
}

int nearest(double value)
{
  return static_cast<int>(std::lround(value));
}

void levelDisplay(double value, WDL_String& display)
{
  if (value <= Orvane::kSilentLevelDb)
    display.Set("-inf");
  else
    display.SetFormatted(0, "%.1f", value);
}

} // namespace

Orvane::Orvane(const iplug::InstanceInfo& info)
    : iplug::IPlugAU(info, makeConfig())
{
  initParameters();
  mAccentIndex.store(kDawColorAccent, std::memory_order_relaxed);

  WDL_String appSupport;
  iplug::AppSupportPath(appSupport);
  telmarro::updates::Config updates;
  updates.productKey = kUpdateProductKey;
  updates.currentVersion = kVersionText;
  updates.directory = telmarro::dataDirectory(appSupport.Get());
  updates.feedUrl = std::string(telmarro::updates::kDefaultFeedUrl);
  mUpdateCheck = std::make_shared<telmarro::updates::UpdateCheck>(std::move(updates));
  mUpdateWorker.emplace(mUpdateCheck);
}

Orvane::~Orvane()
{
  mNdi.stop();
  mSrt.stop();
  orvane::stream::FeedNames::process().release(this);
}

void Orvane::initParameters()
{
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
  GetParam(kParamNdiBuffer)
      ->InitDouble("NDI buffer", kBufferDefaultMs, kBufferMinMs, kBufferMaxMs, kWholeStep, "smp", 0,
                   "", IParam::ShapeExp());
  GetParam(kParamNdiBuffer)->SetDisplayFunc(bufferDisplay);
  GetParam(kParamSrt)->InitBool("SRT", false);
  GetParam(kParamSrtMode)->InitEnum("SRT mode", 0, {"Caller", "Listener"});
  GetParam(kParamSrtCodec)->InitEnum("SRT codec", 0, {"AAC", "PCM"});
  GetParam(kParamSrtBitrate)->InitEnum("SRT bitrate", 0, {"auto", "96", "128", "160", "192"}, "");
  GetParam(kParamSrtBitrate)
      ->SetDisplayFunc(
          [this](double value, WDL_String& display)
          {
            const int n = nearest(value);
            if (n <= 0)
              display.SetFormatted(0, "auto %d kbps",
                                   mSrt.input().channels() == 1 ? kAutoBitrateMono
                                                                : kAutoBitrateStereo);
            else
              display.SetFormatted(0, "%d kbps", kSrtBitrates[std::min(n, kLastBitrateIndex)]);
          });
  GetParam(kParamSrtPort)->InitInt("SRT port", kSrtPortDefault, kSrtPortMin, kSrtPortMax, "");
  GetParam(kParamSrtLatency)
      ->InitDouble("SRT latency", kSrtLatencyDefaultMs, kSrtLatencyMinMs, kSrtLatencyMaxMs,
                   kWholeStep, "ms", 0, "", IParam::ShapeExp());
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

void Orvane::ProcessBlock(iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
  const orvane::stream::DenormalGuard denormalGuard;

  const int nOut = NChannelsConnected(iplug::kOutput);
  if (outputs != nullptr && nFrames >= 1 && nOut >= 1)
    PassThroughBuffers(inputs, NChannelsConnected(iplug::kInput), outputs, nOut, nFrames);

  if (GetRenderingOffline())
    return;
  captureInto(mNdi.input(), kParamNdiLevel, inputs, nFrames);
  captureInto(mSrt.input(), kParamSrtLevel, inputs, nFrames);
}

void Orvane::captureInto(orvane::stream::FeedInput& input, int levelParam, iplug::sample** inputs,
                         int nFrames)
{
  const double level = GetParam(levelParam)->Value();
  const float gain = level <= kSilentLevelDb
                         ? 0.0f
                         : static_cast<float>(std::pow(kDecimalBase, level / kDecibelsPerDecade));
  input.push(inputs, NChannelsConnected(iplug::kInput), nFrames, gain);
}

void Orvane::OnIdle()
{
  syncNdi();
  syncSrt();
  syncTitle();
}

void Orvane::syncNdi()
{
  orvane::stream::FeedNames& names = orvane::stream::FeedNames::process();
  const bool on = GetParam(kParamNdi)->Bool() && !GetParam(kParamBypass)->Bool();
  if (!on)
  {
    if (mNdi.running())
      mNdi.stop();
    names.release(this);
    mNdiNameShared = false;
    return;
  }
  mNdi.input().setSampleRate(GetSampleRate());
  mNdi.input().setDelaySeconds(GetParam(kParamNdiBuffer)->Value() / kMillisecondsPerSecond);
  try
  {
    mNdi.run(names.claim(this, feedBaseName()));
    mNdiNameShared = names.shared(this);
  }
  catch (const std::bad_alloc&)
  {
    // No memory for the name: the sender keeps what it has, and the next tick asks again.
  }
}

void Orvane::syncSrt()
{
  if (!GetParam(kParamSrt)->Bool() || GetParam(kParamBypass)->Bool())
  {
    if (mSrt.running())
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

void Orvane::runSrt()
{
  const SrtText text = srtText();
  orvane::srt::Settings settings;
  settings.mode = GetParam(kParamSrtMode)->Int();
  settings.codec = GetParam(kParamSrtCodec)->Int();
  settings.host = orvane::stream::splitSrtAddress(text.host).host;
  settings.port = GetParam(kParamSrtPort)->Int();
  settings.latency = nearest(GetParam(kParamSrtLatency)->Value());
  settings.streamId = text.streamId;
  settings.passphrase = text.passphrase;
  settings.bitrate =
      kSrtBitrates[std::clamp(GetParam(kParamSrtBitrate)->Int(), 0, kLastBitrateIndex)];
  settings.serviceName = orvane::srt::Settings::kDefaultServiceName;
  mSrt.input().setSampleRate(GetSampleRate());
  mSrt.input().setDelaySeconds(GetParam(kParamSrtBuffer)->Value() / kMillisecondsPerSecond);
  mSrt.run(settings);
}

void Orvane::syncTitle()
{
  WDL_String label;
  trackLabel(label);
  if (std::string(label.Get()) != mTrackLabel.Get())
    mTrackLabel.Set(label.Get());
}

Orvane::SrtText Orvane::srtText() const
{
  const std::lock_guard lock(mSrtTextMutex);
  return mSrtText;
}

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

Orvane* iplug::MakePlug(void* memory)
{
  iplug::InstanceInfo info;
  info.cocoaViewFactoryClassName = "Orvane_View";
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
