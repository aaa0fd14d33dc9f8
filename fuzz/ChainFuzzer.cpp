// Fuzzes the SRT sender's muxer chain with hostile audio: NaN, infinities, denormals, full scale
// and any other float, in both codecs, at the host rates a sender meets, in mono and stereo. What
// the chain writes, ended cleanly, must pass the TS checker: whole messages of whole packets,
// continuity, tables, PCR, every PES whole, the 302M and ADTS fields.
#include "orvane/srt/Chain.h"
#include "tests/orvane/srt/BufferSink.h"
#include "tests/orvane/srt/TsChecker.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

constexpr std::array<int, 4> kRates = {44100, 48000, 88200, 96000};
constexpr int kBlocksPerSecond = 100;
constexpr int kMaxBlocks = 40;
constexpr int kHeaderBytes = 2;
constexpr int kSpecialTokens = 16;
constexpr float kTokenScale = 127.0f;
constexpr uint8_t kTokenMiddle = 128;

// Token mode: a byte below kSpecialTokens picks one of these, any other a value in [-1, 1].
const std::array<float, kSpecialTokens> kSpecials = {
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::min() / 2.0f,
    1.0f,
    -1.0f,
    8388607.0f / 8388608.0f,
    std::nextafter(1.0f, 2.0f),
    std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(),
    0.0f,
    -0.0f,
    std::numeric_limits<float>::signaling_NaN(),
};

std::vector<float> samplesOf(const uint8_t* data, std::size_t size, bool tokens)
{
  std::vector<float> samples;
  if (tokens)
  {
    for (std::size_t i = 0; i < size; ++i)
      samples.push_back(data[i] < kSpecialTokens
                            ? kSpecials[data[i]]
                            : static_cast<float>(data[i] - kTokenMiddle) / kTokenScale);
    return samples;
  }
  for (std::size_t i = 0; i + sizeof(float) <= size; i += sizeof(float))
  {
    float value = 0.0f;
    std::memcpy(&value, data + i, sizeof value);
    samples.push_back(value);
  }
  return samples;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  if (size < kHeaderBytes + 1)
    return 0;
  // Byte 0: codec, channels, host rate, sample form. Byte 1: how many 10 ms blocks.
  orvane::srt::Settings settings;
  settings.codec =
      (data[0] & 1) != 0 ? orvane::srt::Settings::kCodecPcm : orvane::srt::Settings::kCodecAac;
  const int channels = (data[0] & 2) != 0 ? 2 : 1;
  const int rate = kRates[(data[0] >> 2) % kRates.size()];
  const bool tokens = (data[0] & 0x10) != 0;
  const int blocks = 1 + data[1] % kMaxBlocks;
  const std::vector<float> samples = samplesOf(data + kHeaderBytes, size - kHeaderBytes, tokens);
  if (samples.empty())
    return 0;

  orvane::srt::Chain chain;
  std::string error;
  if (!chain.configure(settings, rate, channels, error) || !chain.restart(error))
    return 0;
  orvane::srt::test::BufferSink sink;
  const int frames = rate / kBlocksPerSecond;
  std::vector<float> block(static_cast<std::size_t>(channels) * orvane::srt::Chain::kBlockStride);
  std::size_t next = 0;
  for (int b = 0; b < blocks; ++b)
  {
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c, next = (next + 1) % samples.size())
        block[static_cast<std::size_t>(c * orvane::srt::Chain::kBlockStride + i)] = samples[next];
    chain.pushBlock(block.data(), frames, true, sink);
  }
  chain.flush(sink);

  using Checker = orvane::srt::test::TsChecker;
  Checker checker(settings.codec == orvane::srt::Settings::kCodecPcm ? Checker::Codec::pcm
                                                                     : Checker::Codec::aac,
                  chain.rate(), chain.channels());
  for (const auto& message : sink.messages)
    checker.message(message.data(), message.size());
  checker.finish();
  if (!checker.errors().empty() || chain.takeFailedMessages() != 0)
  {
    std::fprintf(stderr, "%s", checker.summary().c_str());
    std::abort();
  }
  return 0;
}
