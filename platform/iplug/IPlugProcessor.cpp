/*
 * Holds the channel layouts parsed from the configuration's text and the host-reported counts,
 * rate, bypass and latency, each in a relaxed atomic so any thread may read them. The constructor
 * parses the layouts once and seeds the connected counts from the last one, and later changes go
 * through SetChannelConnections. The legality queries scan the parsed list, and PassThroughBuffers
 * is a static helper that copies a block straight through.
 */
#include "platform/iplug/IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace iplug
{

namespace
{

constexpr int kDecimal = 10;

// Parses "1-1 2-2": pairs of input and output counts; malformed pairs are skipped.
std::vector<IPlugProcessor::IOConfig> parseChannelIO(const char* text)
{
  std::vector<IPlugProcessor::IOConfig> configs;
  if (text == nullptr)
    return configs;
  const char* p = text;
  while (*p != '\0')
  {
    while (*p == ' ')
      ++p;
    if (*p == '\0')
      break;
    char* end = nullptr;
    const long inputs = std::strtol(p, &end, kDecimal);
    // With no number, or no dash after it, scanning resumes at the next space, or stops when none
    // is left.
    if (end == p || *end != '-')
    {
      p = std::strchr(p, ' ');
      if (p == nullptr)
        break;
      continue;
    }
    p = end + 1;
    const long outputs = std::strtol(p, &end, kDecimal);
    if (end != p && inputs >= 0 && outputs > 0 && inputs <= kDecimal && outputs <= kDecimal)
      configs.push_back({static_cast<int>(inputs), static_cast<int>(outputs)});
    // Anything after the output count up to the next space is skipped, so "2-2x" still yields
    // {2,2}.
    p = end;
    while (*p != '\0' && *p != ' ')
      ++p;
  }
  return configs;
}

} // namespace

IPlugProcessor::IPlugProcessor(const Config& config)
    : mIOConfigs(parseChannelIO(config.channelIOStr))
{
  mLatency.store(config.latency, std::memory_order_relaxed);
  // The last layout gives the starting counts, so "1-1 2-2" starts at 2 inputs and 2 outputs; with
  // no layouts both stay 0.
  if (!mIOConfigs.empty())
  {
    mChannels[kInput].store(mIOConfigs.back().inputs, std::memory_order_relaxed);
    mChannels[kOutput].store(mIOConfigs.back().outputs, std::memory_order_relaxed);
  }
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::OnReset() {}

int IPlugProcessor::NChannelsConnected(ERoute direction) const
{
  // Any direction other than kInput reads the output count.
  return mChannels[direction == kInput ? kInput : kOutput].load(std::memory_order_relaxed);
}

void IPlugProcessor::SetChannelConnections(ERoute direction, int channels)
{
  mChannels[direction == kInput ? kInput : kOutput].store(channels, std::memory_order_relaxed);
}

bool IPlugProcessor::LegalIO(int inputs, int outputs) const
{
  return std::any_of(mIOConfigs.begin(), mIOConfigs.end(),
                     [&](const IOConfig& io)
                     { return io.inputs == inputs && io.outputs == outputs; });
}

bool IPlugProcessor::LegalChannelCount(ERoute direction, int channels) const
{
  return std::any_of(mIOConfigs.begin(), mIOConfigs.end(),
                     [&](const IOConfig& io)
                     { return (direction == kInput ? io.inputs : io.outputs) == channels; });
}

int IPlugProcessor::MaxNChannels(ERoute direction) const
{
  int most = 0;
  for (const IOConfig& io : mIOConfigs)
    most = std::max(most, direction == kInput ? io.inputs : io.outputs);
  return most;
}

void IPlugProcessor::PassThroughBuffers(const sample* const* inputs, int nInputs, sample** outputs,
                                        int nOutputs, int nFrames)
{
  if (outputs == nullptr || nFrames < 1)
    return;
  // With no input array n is 0, so every output is zeroed below.
  const int n = inputs != nullptr ? std::min(nInputs, nOutputs) : 0;
  const size_t bytes = sizeof(sample) * static_cast<size_t>(nFrames);
  for (int c = 0; c < n; ++c)
  {
    // An output that already is its input, as in in-place processing, is left as it is.
    if (outputs[c] != inputs[c])
      std::memcpy(outputs[c], inputs[c], bytes);
  }
  for (int c = std::max(n, 0); c < nOutputs; ++c)
  {
    // Extra outputs copy output 0, which now holds input 0: one input to three outputs puts input
    // 0 in all three.
    if (n > 0)
      std::memcpy(outputs[c], outputs[0], bytes);
    else
      std::memset(outputs[c], 0, bytes);
  }
}

} // namespace iplug
