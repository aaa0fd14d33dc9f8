// The audio side of the plug-in: the block callback, the channel layouts it accepts, and what the
// host told the framework about rate, connections, offline rendering, bypass and latency. The
// wrapper writes these on the main thread; any thread may read them.
#pragma once

#include "platform/iplug/Config.h"
#include "platform/iplug/IPlugConstants.h"

#include <atomic>
#include <vector>

namespace iplug
{

class IPlugProcessor
{
public:
  struct IOConfig
  {
    int inputs = 0;
    int outputs = 0;
  };

  static constexpr double kDefaultSampleRate = 48000.0;

  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();

  // [audio-thread] One block. `inputs` is null when the host connects no input; `outputs` holds
  // NChannelsConnected(kOutput) buffers of nFrames samples.
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames) = 0;
  // [main-thread] Before processing starts at a (possibly new) rate or layout.
  virtual void OnReset();

  int NChannelsConnected(ERoute direction) const;
  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  bool GetRenderingOffline() const { return mRenderingOffline.load(std::memory_order_relaxed); }
  bool GetBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  void SetLatency(int samples) { mLatency.store(samples, std::memory_order_relaxed); }

  // The channel layouts of the configuration ("1-1 2-2").
  const std::vector<IOConfig>& IOConfigs() const { return mIOConfigs; }
  bool LegalIO(int inputs, int outputs) const;
  // Whether some layout has this many channels on that side.
  bool LegalChannelCount(ERoute direction, int channels) const;
  int MaxNChannels(ERoute direction) const;

  // Copies inputs to outputs; the first channel fills any extra output, no input gives zeros.
  static void PassThroughBuffers(const sample* const* inputs, int nInputs, sample** outputs,
                                 int nOutputs, int nFrames);

protected:
  void SetSampleRate(double rate) { mSampleRate.store(rate, std::memory_order_relaxed); }
  void SetRenderingOffline(bool offline)
  {
    mRenderingOffline.store(offline, std::memory_order_relaxed);
  }
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
  void SetChannelConnections(ERoute direction, int channels);

private:
  std::vector<IOConfig> mIOConfigs;
  std::atomic<double> mSampleRate{kDefaultSampleRate}; // written by the wrapper
  std::atomic<bool> mRenderingOffline{false};          // written by the wrapper
  std::atomic<bool> mBypassed{false};                  // written by the wrapper
  std::atomic<int> mLatency{0};                        // written by the plug-in
  std::atomic<int> mChannels[2] = {0, 0};              // written by the wrapper's render
};

} // namespace iplug
