// Fuzzes the SRT sender's muxer chain with hostile audio: NaN, infinities, denormals, full scale
// and any other float, in both codecs, at the host rates a sender meets, in mono and stereo, with
// any service name and bit rate, and a second stream after a restart. AAC runs mostly through a
// stand-in encoder whose packet lengths come from the input, so that the muxer meets every PES
// size (up to ADTS frames too long to send) at little cost; one input in eight takes the real
// encoder. What the chain writes, ended cleanly, must pass the TS checker: whole messages of
// whole packets, continuity, tables, PCR, every PES whole, the 302M and ADTS fields.
#include "orvane/srt/Chain.h"
#include "tests/orvane/srt/BufferSink.h"
#include "tests/orvane/srt/TsChecker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Checker = orvane::srt::test::TsChecker;

constexpr std::array<int, 4> kRates = {44100, 48000, 88200, 96000};
constexpr std::array<int, 5> kBitrates = {0, 96, 128, 160, 192};
constexpr int kBlocksPerSecond = 100;
constexpr int kMaxBlocks = 40;
constexpr int kMaxServiceName = 96; // past the 80 bytes the SDT keeps
constexpr int kMaxLengths = 8;
// Past the largest packet that fits an ADTS frame, so that the chain's refusal is met too.
constexpr int kLengthRange = orvane::srt::Chain::kMaxAdtsFrameBytes + 8;
constexpr uint8_t kRealEncoder = 7;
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

// The input's bytes in order; zeros once they run out.
struct Bytes
{
  const uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;

  uint8_t next() { return pos < size ? data[pos++] : 0; }
  const uint8_t* rest() const { return data + std::min(pos, size); }
  std::size_t left() const { return size - std::min(pos, size); }
};

// An encoder stand-in: one packet per 1024 frames, its lengths taken in turn from a list.
class ScriptedEncoder : public orvane::srt::AacEncoder
{
public:
  explicit ScriptedEncoder(const std::vector<std::size_t>& lengths)
      : mLengths(lengths)
      , mPacket(kLengthRange, 0x5A)
  {
  }
  void encode(const float*, int frames, const PacketSink& sink) override
  {
    for (mPending += frames; mPending >= kFramesPerPacket; mPending -= kFramesPerPacket)
    {
      sink(mPacket.data(), mLengths[mNext]);
      mNext = (mNext + 1) % mLengths.size();
    }
  }

private:
  std::vector<std::size_t> mLengths;
  std::vector<uint8_t> mPacket;
  std::size_t mNext = 0;
  int mPending = 0;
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

// One stream's messages must pass the checker.
void check(const orvane::srt::Chain& chain, const orvane::srt::test::BufferSink& sink,
           long firstFrame)
{
  Checker checker(chain.codec() == orvane::srt::Settings::kCodecPcm ? Checker::Codec::pcm
                                                                    : Checker::Codec::aac,
                  chain.rate(), chain.channels(), firstFrame);
  for (const auto& message : sink.messages)
    checker.message(message.data(), message.size());
  checker.finish();
  if (!checker.errors().empty())
  {
    std::fprintf(stderr, "%s", checker.summary().c_str());
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  // Byte 0: codec, channels, host rate, sample form, encoder. Then the number of 10 ms blocks,
  // the block before which the stream restarts (none for 0), the bit rate, the service name,
  // the stand-in encoder's packet lengths, and the samples.
  Bytes in{data, size};
  const uint8_t form = in.next();
  orvane::srt::Settings settings;
  settings.codec =
      (form & 1) != 0 ? orvane::srt::Settings::kCodecPcm : orvane::srt::Settings::kCodecAac;
  const int channels = (form & 2) != 0 ? 2 : 1;
  const int rate = kRates[(form >> 2) % kRates.size()];
  const bool tokens = (form & 0x10) != 0;
  const bool realEncoder = (form >> 5) == kRealEncoder;
  const int blocks = 1 + in.next() % kMaxBlocks;
  const int restartAt = in.next() % blocks;
  settings.bitrate = kBitrates[in.next() % kBitrates.size()];
  const std::size_t nameLength = in.next() % kMaxServiceName;
  settings.serviceName.clear();
  for (std::size_t i = 0; i < nameLength; ++i)
    settings.serviceName += static_cast<char>(in.next());
  std::vector<std::size_t> lengths(1 + in.next() % kMaxLengths);
  for (std::size_t& length : lengths)
  {
    const unsigned high = in.next();
    length = (high << 8 | in.next()) % kLengthRange;
  }
  const std::vector<float> samples = samplesOf(in.rest(), in.left(), tokens);
  if (samples.empty())
    return 0;

  orvane::srt::Chain chain;
  if (!realEncoder)
    chain.setEncoderFactory([&lengths](int, int, int, std::string&)
                            { return std::make_unique<ScriptedEncoder>(lengths); });
  std::string error;
  if (!chain.configure(settings, rate, channels, error) || !chain.restart(error))
    return 0;
  orvane::srt::test::BufferSink sink;
  long firstFrame = 0;
  const int frames = rate / kBlocksPerSecond;
  std::vector<float> block(static_cast<std::size_t>(channels) * orvane::srt::Chain::kBlockStride);
  std::size_t next = 0;
  for (int b = 0; b < blocks; ++b)
  {
    if (b != 0 && b == restartAt)
    {
      // The first stream ends cleanly, and a new one starts for the next receiver; the 302M
      // frame counter runs on across them.
      chain.flush(sink);
      check(chain, sink, firstFrame);
      if (!chain.restart(error))
        std::abort();
      sink = {};
      firstFrame = Checker::kLearnFirstFrame;
    }
    for (int i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c, next = (next + 1) % samples.size())
        block[static_cast<std::size_t>(c * orvane::srt::Chain::kBlockStride + i)] = samples[next];
    chain.pushBlock(block.data(), frames, true, sink);
  }
  chain.flush(sink);
  check(chain, sink, firstFrame);
  if (chain.takeFailedMessages() != 0)
    std::abort();
  return 0;
}
