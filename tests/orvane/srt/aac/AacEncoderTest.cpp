#include "orvane/srt/AacEncoder.h"
#include "orvane/srt/MacAacEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace orvane::srt
{
namespace
{

std::vector<float> tone(int rate, int channels, int frames, double hz = 1000.0)
{
  std::vector<float> out(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i)
  {
    for (int c = 0; c < channels; ++c)
    {
      out[size_t(i * channels + c)] =
          float(0.5 * std::sin(2.0 * std::numbers::pi * hz * (c + 1) * i / rate));
    }
  }
  return out;
}

// Collects the packets an encoder hands to its sink.
struct Packets
{
  std::vector<size_t> sizes;
  AacEncoder::PacketSink sink()
  {
    return [this](const uint8_t* data, size_t length)
    {
      EXPECT_NE(data, nullptr);
      sizes.push_back(length);
    };
  }
};

TEST(AacEncoder, CreationFailuresSayWhy)
{
  struct Case
  {
    int rate;
    int channels;
    int kbps;
    const char* error;
  };
  const char* notStarted = "The Mac's AAC encoder could not be started.";
  const Case cases[] = {
      {12345, 2, 128, notStarted},
      {0, 2, 128, notStarted},
      {-48000, 2, 128, notStarted},
      {192000, 2, 128, notStarted},
      {48000, 0, 96, notStarted},
      {48000, -2, 96, notStarted},
      {48000, 7, 192, notStarted},
      {48000, 9, 192, notStarted},
      {48000, 2, 577, "The Mac's AAC encoder refused 577 kbps."},
      {48000, 2, 15, "The Mac's AAC encoder refused 15 kbps."},
      {44100, 1, 265, "The Mac's AAC encoder refused 265 kbps."},
      {48000, 2, 0, "The Mac's AAC encoder refused 0 kbps."},
      {48000, 1, -96, "The Mac's AAC encoder refused -96 kbps."},
      {48000, 2, 5000000, "The Mac's AAC encoder refused 5000000 kbps."},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.kbps);
    std::string error;
    EXPECT_EQ(AacEncoder::create(c.rate, c.channels, c.kbps, error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

TEST(AacEncoder, CreatesForTheStreamFormatsAndBitRates)
{
  struct Case
  {
    int rate;
    int channels;
    int kbps;
  };
  const Case cases[] = {{48000, 2, 192}, {48000, 1, 96},  {44100, 2, 128},
                        {44100, 1, 264}, {48000, 2, 576}, {48000, 2, 16}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.kbps);
    std::string error = "untouched";
    EXPECT_NE(AacEncoder::create(c.rate, c.channels, c.kbps, error), nullptr);
    EXPECT_EQ(error, "untouched");
  }
}

// 10 ms blocks at 48 kHz: a fill call after every second or third block, one per 1024 frames,
// and the first one gives no packet while the encoder takes its look-ahead.
TEST(AacEncoder, PacketCadenceFollowsWholeFrames)
{
  std::string error;
  auto encoder = AacEncoder::create(48000, 2, 192, error);
  ASSERT_NE(encoder, nullptr);
  const auto samples = tone(48000, 2, 480 * 200);
  Packets packets;
  const auto sink = packets.sink();

  encoder->encode(samples.data(), 1023, sink);
  EXPECT_TRUE(packets.sizes.empty());
  encoder->encode(samples.data() + 1023 * 2, 1, sink);
  EXPECT_TRUE(packets.sizes.empty());
  encoder->encode(samples.data() + 1024 * 2, 1024, sink);
  EXPECT_EQ(packets.sizes.size(), 1u);

  encoder = AacEncoder::create(48000, 2, 192, error);
  packets.sizes.clear();
  for (int block = 1; block <= 200; ++block)
  {
    encoder->encode(samples.data() + size_t(block - 1) * 480 * 2, 480, sink);
    const int wholeFrames = block * 480 / 1024;
    ASSERT_EQ(int(packets.sizes.size()), std::max(0, wholeFrames - 1)) << "after block " << block;
  }
}

// The packets average the requested bit rate and stay within the largest packet an AAC-LC
// decoder buffers.
TEST(AacEncoder, PacketSizesFollowTheBitRate)
{
  struct Case
  {
    int rate;
    int channels;
    int kbps;
  };
  // Six channels hand each packet's input over in three pieces, the most the staging buffer holds.
  const Case cases[] = {
      {48000, 2, 192}, {48000, 2, 128}, {48000, 1, 96}, {44100, 2, 128}, {48000, 6, 384}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.kbps);
    std::string error;
    auto encoder = AacEncoder::create(c.rate, c.channels, c.kbps, error);
    ASSERT_NE(encoder, nullptr);
    const int seconds = 3;
    const auto samples = tone(c.rate, c.channels, c.rate * seconds, 440.0);
    Packets packets;
    encoder->encode(samples.data(), c.rate * seconds, packets.sink());
    ASSERT_EQ(int(packets.sizes.size()), c.rate * seconds / 1024 - 1);
    double bytes = 0;
    for (size_t size : packets.sizes)
    {
      EXPECT_GT(size, 0u);
      EXPECT_LE(size, 768u * size_t(c.channels));
      bytes += double(size);
    }
    const double kbps = bytes * 8.0 * c.rate / 1024.0 / double(packets.sizes.size()) / 1000.0;
    EXPECT_NEAR(kbps, c.kbps, 0.15 * c.kbps);
  }
}

// A block the encoder cannot take (samples far beyond any audio level) makes a fill call fail:
// the audio waiting then is dropped, and the encoder carries on with the blocks that follow.
// Samples far beyond full scale, mixed with tiny ones (found by fuzzing the chain), once kept the
// encoder searching for minutes. They now encode as full scale: the very packets of the same
// audio clipped to +-1, non-finite samples as silence.
TEST(AacEncoder, SamplesBeyondFullScaleEncodeAsFullScale)
{
  const std::vector<float> found = {-3.9445313e-24f,
                                    -3.9445159e-24f,
                                    -3.9445159e-24f,
                                    -3.9445159e-24f,
                                    -530825.5f,
                                    -3.9445120e-24f,
                                    -3.9445159e-24f,
                                    -530825.5f,
                                    -34788139008.0f,
                                    1.4e-45f,
                                    0.0f,
                                    4.5917748e-39f,
                                    -1.6640295e-24f,
                                    1.6681197e-40f,
                                    0.0f,
                                    0.0f,
                                    -1.0000060f,
                                    3.5873241e-43f,
                                    std::nanf("")};
  const int frames = 9 * 441;
  std::vector<float> hostile(frames);
  std::vector<float> clipped(frames);
  for (int i = 0; i < frames; ++i)
  {
    hostile[size_t(i)] = found[size_t(i) % found.size()];
    const float v = std::isnan(hostile[size_t(i)]) ? 0.0f : hostile[size_t(i)];
    clipped[size_t(i)] = std::clamp(v, -1.0f, 1.0f);
  }
  std::vector<std::vector<uint8_t>> packets[2];
  for (int run = 0; run < 2; ++run)
  {
    std::string error;
    auto encoder = AacEncoder::create(44100, 1, 96, error);
    ASSERT_NE(encoder, nullptr) << error;
    const std::vector<float>& input = run == 0 ? hostile : clipped;
    for (int block = 0; block < frames; block += 441)
      encoder->encode(input.data() + block, 441,
                      [&](const uint8_t* data, size_t length)
                      { packets[run].emplace_back(data, data + length); });
  }
  EXPECT_GE(packets[0].size(), 2u);
  EXPECT_EQ(packets[0], packets[1]);
}

// A converter that refuses every fill: each call gives up at the first refusal and drops what
// it holds instead of growing it, and the encoder keeps taking audio. (Samples no longer make
// the system's converter fail: the encoder hands it full scale at most.)
TEST(AacEncoder, RefusedFillsDropPendingAudioAndEndTheCall)
{
  MacAacEncoder encoder(nullptr, 1, 768);
  const auto samples = tone(48000, 1, 480 * 100);
  Packets packets;
  for (int block = 0; block < 100; ++block)
    encoder.encode(samples.data() + block * 480, 480, packets.sink());
  encoder.encode(samples.data(), 4096, packets.sink());
  EXPECT_TRUE(packets.sizes.empty());
}

} // namespace
} // namespace orvane::srt
