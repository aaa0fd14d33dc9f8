#include "host/AudioSource.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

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

// Standard input through the reader thread: what arrives is played in order, a dry spell is
// silence and counted, and the end of the input ends the source after the last whole frame.
TEST(AudioSourceTest, StreamCountsUnderrunsAndEndsAtEof)
{
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  AudioSource source(2, 4);
  source.useStream(fds[0]);
  source.start();
  Buffers b(2, 4);

  EXPECT_EQ(source.read(b.pointers.data(), 4), 4u) << "a dry stream plays silence";
  EXPECT_EQ(source.underruns(), 1u);
  EXPECT_EQ(b.data[0], (std::vector<float>{0, 0, 0, 0}));

  const float frames[] = {1, -1, 2, -2, 3, -3};
  ASSERT_EQ(::write(fds[1], frames, sizeof(frames)), ssize_t(sizeof(frames)));
  const uint8_t partial[5] = {};
  ASSERT_EQ(::write(fds[1], partial, sizeof(partial)), 5);
  ::close(fds[1]);
  waitReady(source, 4);

  EXPECT_EQ(source.read(b.pointers.data(), 4), 3u);
  EXPECT_EQ(b.data[0], (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(b.data[1], (std::vector<float>{-1, -2, -3, 0}));
  EXPECT_EQ(source.read(b.pointers.data(), 4), 0u);
  EXPECT_EQ(source.underruns(), 1u);
  source.stop();
  EXPECT_FALSE(source.failed());
  EXPECT_NE(source.problem().find("5 bytes were ignored"), std::string::npos) << source.problem();
  ::close(fds[0]);
}

TEST(AudioSourceTest, StopEndsAReaderThatWaitsForInput)
{
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    AudioSource source(1, 16);
    source.useStream(fds[0]);
    source.start();
    source.stop();
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

} // namespace
} // namespace orvane::host
