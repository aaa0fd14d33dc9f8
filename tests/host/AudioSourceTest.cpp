#include "host/AudioSource.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace orvane::host
{
namespace
{

struct Buffers
{
  Buffers(uint32_t channels, uint32_t frames)
      : data(channels, std::vector<float>(frames, -99.0f))
  {
    for (auto& c : data)
      pointers.push_back(c.data());
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

WavFile stereoFile(const std::vector<float>& interleaved)
{
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                            't', ' ', 16,  0,   0, 0, 3,  0, 2,   0,   0x80, 0xBB, 0,   0,
                            0,   0,   0,   0,   8, 0, 32, 0, 'd', 'a', 't',  'a'};
  const uint32_t size = uint32_t(interleaved.size() * 4);
  for (int s = 0; s < 32; s += 8)
    b.push_back(uint8_t(size >> s));
  const auto* bytes = reinterpret_cast<const uint8_t*>(interleaved.data());
  b.insert(b.end(), bytes, bytes + size);
  WavFile wav;
  std::string error;
  EXPECT_TRUE(wav.decode(b.data(), b.size(), error)) << error;
  return wav;
}

TEST(AudioSourceTest, ToneIsA1kHzSineAtMinus18dBFS)
{
  constexpr uint32_t kRate = 48000;
  AudioSource source(2, kRate);
  source.useTone(kRate);
  Buffers b(2, kRate);
  ASSERT_EQ(source.read(b.pointers.data(), kRate), kRate);
  float peak = 0;
  int rising = 0;
  for (uint32_t i = 0; i < kRate; ++i)
  {
    peak = std::max(peak, std::fabs(b.data[0][i]));
    EXPECT_EQ(b.data[0][i], b.data[1][i]);
    rising += i > 0 && b.data[0][i - 1] < 0 && b.data[0][i] >= 0;
  }
  EXPECT_NEAR(20 * std::log10(peak), -18.0, 0.01);
  EXPECT_NEAR(rising, 1000, 1);
}

// Waits, with a deadline a loaded machine meets, until a read of frames finds them buffered.
void waitReady(const AudioSource& source, uint32_t frames)
{
  ASSERT_TRUE(tests::waitFor([&] { return source.ready(frames); }));
}

// A file plays once to its end (the last read short, padded with silence) or, looped, wraps
// without a gap; a stereo file for a mono host is mixed down. Its reader thread feeds the reads.
TEST(AudioSourceTest, FilePlaysToItsEndOrLoops)
{
  const std::vector<float> lr = {1, -1, 2, -2, 3, -3};
  {
    AudioSource source(2, 4);
    source.useFile(stereoFile(lr), false);
    source.start();
    Buffers b(2, 4);
    waitReady(source, 4);
    EXPECT_EQ(source.read(b.pointers.data(), 2), 2u);
    EXPECT_EQ(source.read(b.pointers.data(), 4), 1u);
    EXPECT_EQ(b.data[0], (std::vector<float>{3, 0, 0, 0}));
    EXPECT_EQ(b.data[1], (std::vector<float>{-3, 0, 0, 0}));
    EXPECT_EQ(source.read(b.pointers.data(), 4), 0u);
    source.stop();
    EXPECT_EQ(source.underruns(), 0u);
    EXPECT_FALSE(source.failed());
  }
  {
    AudioSource source(2, 8);
    source.useFile(stereoFile(lr), true);
    source.start();
    Buffers b(2, 8);
    for (int round = 0; round < 3; ++round)
    {
      waitReady(source, 8);
      EXPECT_EQ(source.read(b.pointers.data(), 8), 8u);
      const std::vector<std::vector<float>> expected = {
          {1, 2, 3, 1, 2, 3, 1, 2}, {3, 1, 2, 3, 1, 2, 3, 1}, {2, 3, 1, 2, 3, 1, 2, 3}};
      EXPECT_EQ(b.data[0], expected[size_t(round)]) << "round " << round;
    }
  }
  {
    AudioSource source(1, 4);
    source.useFile(stereoFile({1, 3, -2, 0}), false);
    source.start();
    Buffers b(1, 4);
    waitReady(source, 4);
    EXPECT_EQ(source.read(b.pointers.data(), 4), 2u);
    EXPECT_EQ(b.data[0], (std::vector<float>{2, -1, 0, 0}));
  }
}

WavFile streamStart(int fd, uint32_t rawChannels)
{
  const std::atomic<bool> stop{false};
  WavFile start;
  std::string error;
  EXPECT_TRUE(start.openStream(fd, rawChannels, stop, error)) << error;
  return start;
}

// Raw standard input through the reader thread: what arrives is played in order (the bytes read
// to tell it from a WAV stream first), a dry spell is padded with silence and counted, and the
// end of the input ends the source after the last whole frame.
TEST(AudioSourceTest, StreamCountsUnderrunsAndEndsAtEof)
{
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const float first[] = {1, -1};
  ASSERT_EQ(::write(fds[1], first, sizeof(first)), ssize_t(sizeof(first)));
  AudioSource source(2, 4);
  source.useStream(fds[0], streamStart(fds[0], 2));
  source.start();
  Buffers b(2, 4);
  waitReady(source, 1);

  EXPECT_EQ(source.read(b.pointers.data(), 4), 4u) << "a dry stream plays silence";
  EXPECT_EQ(source.underruns(), 1u);
  EXPECT_EQ(b.data[0], (std::vector<float>{1, 0, 0, 0}));
  EXPECT_EQ(b.data[1], (std::vector<float>{-1, 0, 0, 0}));

  const float frames[] = {2, -2, 3, -3};
  ASSERT_EQ(::write(fds[1], frames, sizeof(frames)), ssize_t(sizeof(frames)));
  const uint8_t partial[5] = {};
  ASSERT_EQ(::write(fds[1], partial, sizeof(partial)), 5);
  ::close(fds[1]);
  waitReady(source, 4);

  EXPECT_EQ(source.read(b.pointers.data(), 4), 2u);
  EXPECT_EQ(b.data[0], (std::vector<float>{2, 3, 0, 0}));
  EXPECT_EQ(b.data[1], (std::vector<float>{-2, -3, 0, 0}));
  EXPECT_EQ(source.read(b.pointers.data(), 4), 0u);
  EXPECT_EQ(source.underruns(), 1u);
  source.stop();
  EXPECT_FALSE(source.failed());
  EXPECT_NE(source.problem().find("5 bytes were ignored"), std::string::npos) << source.problem();
  ::close(fds[0]);
}

// A WAV stream plays as its file would: decoded from its own format, a mono stream copied to
// both channels, and no further than its data chunk declares; an end before that is named.
TEST(AudioSourceTest, AWavStreamPlaysItsAudioAndNothingAfterIt)
{
  const std::vector<uint8_t> header = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',
                                       'V', 'E', 'f', 'm', 't',  ' ',  16,   0,    0,   0,
                                       1,   0,   1,   0,   0x80, 0xBB, 0,    0,    0,   0x77,
                                       1,   0,   2,   0,   16,   0,    'd',  'a',  't', 'a'};
  const struct
  {
    const char* what;
    uint32_t dataSize;
    std::vector<int16_t> samples; // written after the header, the last ones beyond the data
    std::vector<float> played;
    const char* problem;
  } cases[] = {
      {"declared", 6, {16384, -16384, 8192, 32767, 1}, {0.5f, -0.5f, 0.25f}, ""},
      {"unknown", 0xFFFFFFFF, {16384, -16384}, {0.5f, -0.5f}, ""},
      {"cut short",
       10,
       {16384, -16384},
       {0.5f, -0.5f},
       "standard input ended 6 bytes before the end of the audio its WAV header declares"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = header;
    for (int s = 0; s < 32; s += 8)
      bytes.push_back(uint8_t(c.dataSize >> s));
    for (const int16_t v : c.samples)
      bytes.insert(bytes.end(), {uint8_t(v), uint8_t(uint16_t(v) >> 8)});
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fds[1]);
    AudioSource source(2, 8);
    WavFile start = streamStart(fds[0], 2);
    ASSERT_TRUE(start.isWav());
    ASSERT_EQ(start.channels(), 1u);
    source.useStream(fds[0], std::move(start));
    source.start();
    Buffers b(2, 8);
    waitReady(source, 8);
    const auto n = uint32_t(c.played.size());
    EXPECT_EQ(source.read(b.pointers.data(), 8), n);
    for (const auto& channel : b.data)
    {
      EXPECT_EQ(std::vector<float>(channel.begin(), channel.begin() + n), c.played);
      EXPECT_EQ(channel[n], 0.0f);
    }
    source.stop();
    EXPECT_FALSE(source.failed());
    EXPECT_EQ(source.problem(), c.problem);
    ::close(fds[0]);
  }
}

TEST(AudioSourceTest, StopEndsAReaderThatWaitsForInput)
{
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const float first = 1;
  ASSERT_EQ(::write(fds[1], &first, sizeof(first)), ssize_t(sizeof(first)));
  {
    AudioSource source(1, 16);
    source.useStream(fds[0], streamStart(fds[0], 1));
    source.start();
    source.stop();
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

} // namespace
} // namespace orvane::host
