// The stream's bytes for a fixed input, pinned as a hash, so that a faster resampler, packer or
// muxer cannot change a single bit of what a receiver gets: PCM from the real packer, and the
// AAC path's muxing from a stand-in encoder, whose frames do not hang on the codec library.
#include "orvane/srt/Chain.h"
#include "tests/orvane/srt/BufferSink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace orvane::srt
{
namespace
{

uint64_t fnv1a(const std::vector<std::vector<uint8_t>>& messages)
{
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const auto& m : messages)
    for (uint8_t byte : m)
      hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}

// Three seconds in 10 ms blocks of noise whose level changes from block to block: beyond full
// scale, ordinary, very quiet and silent, with a NaN and an infinity now and then.
std::vector<std::vector<uint8_t>> stream(int rate, int channels)
{
  Chain chain;
  test::BufferSink sink;
  Settings settings;
  settings.codec = Settings::kCodecPcm;
  std::string error;
  EXPECT_TRUE(chain.configure(settings, rate, channels, error)) << error;
  EXPECT_TRUE(chain.restart(error)) << error;
  const float levels[] = {0.5f, 1.25f, 0.001f, 0.0f, 0.9f, 0.03f, 1.0f};
  uint32_t seed = 2024;
  std::vector<float> block(2 * Chain::kBlockStride, 0.0f);
  const int frames = rate / 100;
  for (int b = 0; b < 300; ++b)
  {
    const float level = levels[b % std::size(levels)];
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < frames; ++i)
      {
        seed = seed * 1664525u + 1013904223u;
        block[c * Chain::kBlockStride + i] =
            level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
      }
    if (b % 50 == 7)
    {
      block[3] = std::numeric_limits<float>::quiet_NaN();
      block[Chain::kBlockStride + 11] = std::numeric_limits<float>::infinity();
    }
    chain.pushBlock(block.data(), frames, true, sink);
  }
  return sink.messages;
}

// One packet per 1024 frames, its lengths in turn from a list that puts the PES's end at every
// place in a packet and its PCR and tables at every place in a frame: from empty packets up to
// the largest ADTS frame.
class SweepEncoder : public AacEncoder
{
public:
  void encode(const float*, int frames, const PacketSink& sink) override
  {
    for (mPending += frames; mPending >= kFramesPerPacket; mPending -= kFramesPerPacket)
    {
      const std::size_t length = kLengths[mNext % std::size(kLengths)] + mNext % kSpread;
      for (std::size_t i = 0; i < length; ++i)
        mPacket[i] = static_cast<uint8_t>(mNext + i);
      ++mNext;
      sink(mPacket.data(), length);
    }
  }

private:
  static constexpr std::size_t kLengths[] = {0, 155, 156, 157, 161, 162, 163, 340, 700, 3000, 8180};
  static constexpr std::size_t kSpread = 5;
  std::vector<uint8_t> mPacket = std::vector<uint8_t>(Chain::kMaxAdtsFrameBytes);
  std::size_t mNext = 0;
  int mPending = 0;
};

// Three seconds of silence in 10 ms blocks through the stand-in encoder.
std::vector<std::vector<uint8_t>> aacStream(int rate, int channels)
{
  Chain chain;
  chain.setEncoderFactory([](int, int, int, std::string&)
                          { return std::make_unique<SweepEncoder>(); });
  test::BufferSink sink;
  Settings settings;
  std::string error;
  EXPECT_TRUE(chain.configure(settings, rate, channels, error)) << error;
  EXPECT_TRUE(chain.restart(error)) << error;
  std::vector<float> block(2 * Chain::kBlockStride, 0.0f);
  for (int b = 0; b < 300; ++b)
    chain.pushBlock(block.data(), rate / 100, true, sink);
  chain.flush(sink);
  return sink.messages;
}

bool fastKernelHere()
{
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

TEST(ChainOutputTest, PcmStreamBytesStayAsPinned)
{
  const struct
  {
    int rate, channels;
    bool resampled;
    std::size_t messages;
    uint64_t hash;
  } cases[] = {
      {48000, 2, false, 827, 0x142569CC787F8DF3ull}, {44100, 2, true, 827, 0x512C73C66621F9A0ull},
      {44100, 1, true, 827, 0xF1B9F70B36C21847ull},  {88200, 2, true, 827, 0x3E63A523E93056B1ull},
      {96000, 2, true, 827, 0x65C47D3C94C37E38ull},
  };
  for (const auto& c : cases)
  {
    const auto messages = stream(c.rate, c.channels);
    // The filter's sums are taken in the machine's own vector order.
    if (c.resampled && !fastKernelHere())
      continue;
    EXPECT_EQ(messages.size(), c.messages) << c.rate << " Hz, " << c.channels << " channels";
    EXPECT_EQ(fnv1a(messages), c.hash) << c.rate << " Hz, " << c.channels << " channels";
  }
}

TEST(ChainOutputTest, AacMuxBytesStayAsPinned)
{
  const struct
  {
    int rate, channels;
    std::size_t messages;
    uint64_t hash;
  } cases[] = {
      {48000, 2, 157, 0x569EF893A321B477ull},
      {44100, 1, 145, 0x62F3FAAA7254D737ull},
  };
  for (const auto& c : cases)
  {
    const auto messages = aacStream(c.rate, c.channels);
    EXPECT_EQ(messages.size(), c.messages) << c.rate << " Hz, " << c.channels << " channels";
    EXPECT_EQ(fnv1a(messages), c.hash) << c.rate << " Hz, " << c.channels << " channels";
  }
}

} // namespace
} // namespace orvane::srt
