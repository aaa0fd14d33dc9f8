/*
 * Tests the streaming chain end to end. Each test configures a Chain, restarts it, and pushes
 * planar 10 ms blocks. It then hands the messages collected by a BufferSink to TsChecker, or
 * compares the raw transport bytes directly. configure has to come before restart, and no block
 * reaches the sink unless restart succeeded. The second namespace block swaps the AAC encoder
 * through setEncoderFactory for FixedEncoder, whose packet length is picked so that the
 * packetizer's boundaries are hit on purpose. ChainFixture holds the shared state: the chain, the
 * sink, the input rate and a sample position that carries on across push calls.
 */
#include "orvane/srt/Chain.h"
#include "tests/orvane/srt/BufferSink.h"
#include "tests/orvane/srt/TsChecker.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace orvane::srt
{
namespace
{

using test::BufferSink;
using test::TsChecker;

// Each int is narrowed to uint8_t, so byte tables can be written as brace lists of hex literals
// and characters.
std::vector<uint8_t> hex(std::initializer_list<int> bytes)
{
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Copies n bytes starting at `from`; the caller keeps from + n within v.
std::vector<uint8_t> slice(const std::vector<uint8_t>& v, std::size_t from, std::size_t n)
{
  return std::vector<uint8_t>(v.begin() + from, v.begin() + from + n);
}

// Blocks as the feed pump hands them out: planar rows kBlockStride apart, 10 ms each.
class ChainFixture : public ::testing::Test
{
protected:
  // configure is asserted before restart because restart builds the stream from the configured
  // settings. rate and channels are stored only after both succeed, for push and check to use.
  void start(int codec, int inputRate, int channels, const std::string& serviceName = "Orvane")
  {
    Settings s;
    s.codec = codec;
    s.serviceName = serviceName;
    std::string error;
    ASSERT_TRUE(chain.configure(s, inputRate, channels, error)) << error;
    ASSERT_TRUE(chain.restart(error)) << error;
    rate = inputRate;
    this->channels = channels;
  }

  // Pushes `seconds` of a 997 Hz tone (the right channel inverted) in 10 ms blocks.
  void push(double seconds, float nanAt = -1)
  {
    // One block is 10 ms of input: 441 frames at 44.1 kHz, 480 at 48 kHz.
    const int frames = rate / 100;
    // Room for two planar rows. The right channel starts kBlockStride floats after the left.
    std::vector<float> block(2 * Chain::kBlockStride, 0.0f);
    // Rounded, so that 0.35 s gives exactly 35 blocks rather than 34 from floating-point error.
    const long blocks = std::lround(seconds * 100);
    for (long b = 0; b < blocks; ++b)
    {
      // position keeps counting across calls, so a second push continues the same tone without a
      // phase jump.
      for (int i = 0; i < frames; ++i, ++position)
      {
        const float v =
            static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 997 * position / rate));
        // nanAt is compared against the running position, so exactly one left-channel sample
        // becomes NaN; -1 never matches.
        block[i] = position == nanAt ? std::numeric_limits<float>::quiet_NaN() : v;
        block[Chain::kBlockStride + i] = -v;
      }
      chain.pushBlock(block.data(), frames, true, sink);
    }
  }

  // firstFrame is passed through to the checker. The restart test uses it because the 302M counter
  // does not return to zero on restart.
  TsChecker check(long firstFrame = 0)
  {
    TsChecker checker(chain.codec() == Settings::kCodecPcm ? TsChecker::Codec::pcm
                                                           : TsChecker::Codec::aac,
                      chain.rate(), chain.channels(), firstFrame);
    for (const auto& m : sink.messages)
      checker.message(m.data(), m.size());
    return checker;
  }

  Chain chain;
  BufferSink sink;
  int rate = 48000;
  int channels = 2;
  long position = 0;
};

// PCM always streams at 48 kHz, so the 44.1 kHz input is resampled. The output must still be one
// PES per 480 output frames.
TEST_F(ChainFixture, PcmStreamFromA441HostHasTheCadenceOfOnePesPer10Ms)
{
  start(Settings::kCodecPcm, 44100, 2);
  push(3.0);
  TsChecker checker = check();
  ASSERT_TRUE(checker.errors().empty()) << checker.summary();
  // 3 s at 48 kHz minus the PES packets still waiting in an unfilled message.
  ASSERT_GE(checker.pes().size(), 298u);
  for (std::size_t i = 0; i < checker.pes().size(); ++i)
  {
    const auto& pes = checker.pes()[i];
    // 900 ticks of the 90 kHz clock is 10 ms. The first PTS of 9000 lies 100 ms after the PCR at
    // zero.
    EXPECT_EQ(pes.pts, 9000 + 900 * i);
    // The 14-byte PES header plus 3364 payload bytes is 3378 bytes. With the PCR's adaptation
    // field in the first packet, that is 176 + 17 × 184 + 74, or 19 packets.
    EXPECT_EQ(pes.packets, 19);
    EXPECT_EQ(pes.payload.size(), 3364u);
    // Tables every tenth PES keep them 100 ms apart; a PCR every fourth PES keeps PCRs 40 ms
    // apart.
    EXPECT_EQ(pes.afterTables, i % 10 == 0) << i;
    EXPECT_EQ(pes.pcr, i % 4 == 0) << i;
  }
  // 1316 bytes is seven 188-byte packets. No full message may be shorter.
  for (const auto& m : sink.messages)
    ASSERT_EQ(m.size(), 1316u);
}

TEST_F(ChainFixture, FirstMessageStartsWithTheTablesAndAPcrAtZero)
{
  start(Settings::kCodecPcm, 48000, 2);
  // Two blocks, so at least one message (tables plus the start of the first PES) has been sent.
  push(0.02);
  ASSERT_FALSE(sink.messages.empty());
  const std::vector<uint8_t> ts = sink.bytes();
  const std::vector<uint8_t> pat =
      hex({0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1,
           0x00, 0x00, 0x00, 0x01, 0xF0, 0x00, 0x2A, 0xB1, 0x04, 0xB2});
  EXPECT_EQ(slice(ts, 0, pat.size()), pat);
  // Each table is a single section padded to a full packet with 0xFF stuffing.
  EXPECT_EQ(slice(ts, pat.size(), 188 - pat.size()), std::vector<uint8_t>(188 - pat.size(), 0xFF));
  const std::vector<uint8_t> pmt =
      hex({0x47, 0x50, 0x00, 0x10, 0x00, 0x02, 0xB0, 0x18, 0x00, 0x01, 0xC1,
           0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00, 0x06, 0xE1, 0x00, 0xF0, 0x06,
           0x05, 0x04, 0x42, 0x53, 0x53, 0x44, 0xA8, 0x1B, 0xAA, 0xF5});
  EXPECT_EQ(slice(ts, 188, pmt.size()), pmt);
  const std::vector<uint8_t> sdt = hex(
      {0x47, 0x40, 0x11, 0x10, 0x00, 0x42, 0xF0, 0x24, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01,
       0xFF, 0x00, 0x01, 0xFC, 0x80, 0x13, 0x48, 0x11, 0x02, 0x08, 'T',  'e',  'l',  'm',  'a',
       'r',  'r',  'o',  0x06, 'O',  'r',  'v',  'a',  'n',  'e',  0xBD, 0x14, 0xFF, 0x68, 0xFF});
  // The SDT is the third packet, at byte offset 376. The service name set by start's default
  // appears inside it.
  EXPECT_EQ(slice(ts, 376, sdt.size()), sdt);
  const std::vector<uint8_t> audio =
      hex({0x47, 0x41, 0x00, 0x30, 0x07, 0x10, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, // PCR 0
           0x00, 0x00, 0x01, 0xBD, 0x0D, 0x2C, 0x84, 0x80, 0x05, 0x21, 0x00, 0x01,
           0x46, 0x51, 0x0D, 0x20, 0x00, 0x20});
  // The first audio packet follows the three table packets, at offset 564, and carries the PCR at
  // zero.
  EXPECT_EQ(slice(ts, 564, audio.size()), audio);
}

// The 19 packets of a 302M PES: the last one ends the PES exactly behind a stuffed field, with
// and without the PCR in the first.
TEST_F(ChainFixture, PcmPesEndsExactlyInItsNineteenthPacket)
{
  start(Settings::kCodecPcm, 48000, 2);
  push(0.1);
  const std::vector<uint8_t> ts = sink.bytes();
  const auto packet = [&](int n)
  {
    return slice(ts, 188u * n, 188);
  };
  // Packets 3..21: PES 0 with a PCR; 22..40: PES 1 without.
  const std::vector<uint8_t> last0 = packet(21);
  // Worked sizes: PES 0 is 3378 bytes. 176 bytes go in the first packet (beside the PCR field) and
  // 184 in each of the next 17, which leaves 74. The last packet's adaptation field is therefore
  // 110 bytes: a length of 109, a flags byte of 0 and 108 stuffing bytes.
  EXPECT_EQ(last0[3] & 0x30, 0x30);
  EXPECT_EQ(last0[4], 109);
  EXPECT_EQ(last0[5], 0x00);
  EXPECT_EQ(slice(last0, 6, 108), std::vector<uint8_t>(108, 0xFF));
  // A packet in the middle of PES 1 carries payload only and no adaptation field.
  const std::vector<uint8_t> middle = packet(22 + 5);
  EXPECT_EQ(middle[1], 0x01);
  EXPECT_EQ(middle[3] & 0x30, 0x10);
  EXPECT_EQ(packet(22)[3] & 0x30, 0x10); // no PCR: no adaptation field in the first packet
  const std::vector<uint8_t> last1 = packet(40);
  // Without the PCR, the first packet takes 184 bytes, leaving 66 for the last. The field is 118
  // bytes: a length of 117 and 116 stuffing bytes after the flags byte.
  EXPECT_EQ(last1[4], 117);
  EXPECT_EQ(slice(last1, 6, 116), std::vector<uint8_t>(116, 0xFF));
}

TEST_F(ChainFixture, RestartBeginsAFreshStreamWhileThe302MCounterRunsOn)
{
  start(Settings::kCodecPcm, 48000, 2);
  push(0.35);
  std::string error;
  ASSERT_TRUE(chain.restart(error));
  // 35 blocks of 480 frames were already pushed before the restart.
  const long framesBefore = 35 * 480;
  sink.messages.clear();
  push(0.5);
  // 16800 mod 192 is 96, so the checker expects the counter to resume at frame 96 of its cycle,
  // not at zero.
  TsChecker checker = check(framesBefore % 192);
  ASSERT_TRUE(checker.errors().empty()) << checker.summary();
  ASSERT_FALSE(checker.pes().empty());
  // The timestamps restart, unlike the counter: the first PES again has PTS 9000 and a PCR base of
  // 0.
  EXPECT_EQ(checker.pes()[0].pts, 9000u);
  EXPECT_TRUE(checker.pes()[0].pcr);
  EXPECT_EQ(checker.pes()[0].pcrBase, 0u);
}

TEST_F(ChainFixture, RefusedMessagesAreCountedNotLost)
{
  start(Settings::kCodecPcm, 48000, 2);
  // The sink refuses two of its calls. The chain must still count them and go on sending the
  // messages that follow.
  sink.refused = {2, 5};
  push(0.1);
  EXPECT_GE(sink.calls, 6);
  // takeFailedMessages returns the count and resets it, so a second call right after returns 0.
  EXPECT_EQ(chain.takeFailedMessages(), 2);
  EXPECT_EQ(chain.takeFailedMessages(), 0);
}

TEST_F(ChainFixture, SendsNothingWhileDisconnectedOrUnableToStream)
{
  std::vector<float> block(2 * Chain::kBlockStride, 0.25f);
  // Pushing before configure reaches no sink call and leaves the chain not streaming.
  chain.pushBlock(block.data(), 480, true, sink); // never configured
  EXPECT_FALSE(chain.streaming());

  Settings s;
  s.codec = Settings::kCodecPcm;
  std::string error;
  // 44101 Hz has no conversion to the 48 kHz PCM stream, so configure fails.
  EXPECT_FALSE(chain.configure(s, 44101, 2, error));
  EXPECT_EQ(error, "The host's sample rate of 44101 Hz cannot be converted to 48000 Hz.");
  error.clear();
  // restart reports the same error, and the 100 blocks after it must send nothing.
  EXPECT_FALSE(chain.restart(error));
  EXPECT_EQ(error, "The host's sample rate of 44101 Hz cannot be converted to 48000 Hz.");
  for (int i = 0; i < 100; ++i)
    chain.pushBlock(block.data(), 441, true, sink);

  ASSERT_TRUE(chain.configure(s, 48000, 2, error));
  ASSERT_TRUE(chain.restart(error));
  for (int i = 0; i < 100; ++i)
    chain.pushBlock(block.data(), 480, false, sink);
  EXPECT_EQ(sink.calls, 0);
  chain.pushBlock(block.data(), 480, true, sink);
  chain.pushBlock(block.data(), 480, true, sink);
  EXPECT_GT(sink.calls, 0);
}

// A clean end sends the packets still waiting in the message as one shorter message: they are
// the very packets the stream would have carried next, every PES the receiver gets is whole, and
// the messages before stay seven packets long. The block counts put 0 to 6 packets in the last
// message, in both codecs.
TEST(ChainFlush, EndsTheStreamWithTheWaitingPacketsAndEveryPesWhole)
{
  // Block counts were chosen so that the packets left over in the unfinished message cover every
  // count from 0 to 6 across both codecs.
  const struct
  {
    int codec;
    int blocks;
  } cases[] = {{Settings::kCodecPcm, 1},  {Settings::kCodecPcm, 2},  {Settings::kCodecPcm, 3},
               {Settings::kCodecPcm, 4},  {Settings::kCodecPcm, 5},  {Settings::kCodecPcm, 7},
               {Settings::kCodecPcm, 11}, {Settings::kCodecPcm, 37}, {Settings::kCodecAac, 6},
               {Settings::kCodecAac, 8},  {Settings::kCodecAac, 13}, {Settings::kCodecAac, 50}};
  std::set<std::size_t> lastLengths;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.codec) + "/" + std::to_string(c.blocks));
    // The same audio through two chains: one ends after `blocks`, one runs on.
    Chain ended;
    Chain running;
    BufferSink endedSink;
    BufferSink runningSink;
    Settings s;
    s.codec = c.codec;
    std::string error;
    for (Chain* chain : {&ended, &running})
    {
      ASSERT_TRUE(chain->configure(s, 48000, 2, error)) << error;
      ASSERT_TRUE(chain->restart(error)) << error;
    }
    std::vector<float> block(2 * Chain::kBlockStride);
    // The running chain gets 40 more blocks, so its bytes extend beyond everything the ended chain
    // flushes.
    for (int b = 0; b < c.blocks + 40; ++b)
    {
      for (int i = 0; i < 480; ++i)
        block[i] = block[Chain::kBlockStride + i] =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * (b * 480 + i) / 48000));
      if (b < c.blocks)
        ended.pushBlock(block.data(), 480, true, endedSink);
      running.pushBlock(block.data(), 480, true, runningSink);
    }
    const std::size_t whole = endedSink.messages.size();
    ended.flush(endedSink);
    // A second flush must add nothing, so at most one extra message follows the full ones.
    ended.flush(endedSink);
    EXPECT_LE(endedSink.messages.size(), whole + 1);
    const std::vector<uint8_t> bytes = endedSink.bytes();
    const std::vector<uint8_t> later = runningSink.bytes();
    ASSERT_LE(bytes.size(), later.size());
    // The flushed bytes must be a prefix of the longer stream. Flush sends waiting packets
    // unchanged and adds no stuffing or extra packets.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), later.begin()));
    for (std::size_t m = 0; m < whole; ++m)
      EXPECT_EQ(endedSink.messages[m].size(), 1316u);
    if (endedSink.messages.size() > whole)
      lastLengths.insert(endedSink.messages.back().size());
    TsChecker checker(
        c.codec == Settings::kCodecPcm ? TsChecker::Codec::pcm : TsChecker::Codec::aac, 48000, 2);
    for (const auto& m : endedSink.messages)
      checker.message(m.data(), m.size());
    // finish lets the checker report a PES that stops partway, so each PES must be complete at the
    // end.
    checker.finish();
    EXPECT_TRUE(checker.errors().empty()) << checker.summary();
    EXPECT_FALSE(checker.pes().empty());
    EXPECT_EQ(ended.takeFailedMessages(), 0);
  }
  // Lengths of one to six packets all occur. A case with nothing waiting adds no message, so zero
  // never appears here.
  EXPECT_EQ(lastLengths, (std::set<std::size_t>{188, 376, 564, 752, 940, 1128}));
}

// Without a stream there is nothing to end; a refused last message counts as a gap.
TEST(ChainFlush, SendsNothingWithoutAStreamAndCountsARefusedLastMessage)
{
  Chain chain;
  BufferSink sink;
  chain.flush(sink);
  EXPECT_EQ(sink.calls, 0);

  Settings s;
  s.codec = Settings::kCodecPcm;
  std::string error;
  ASSERT_TRUE(chain.configure(s, 48000, 2, error));
  ASSERT_TRUE(chain.restart(error));
  std::vector<float> block(2 * Chain::kBlockStride, 0.1f);
  chain.pushBlock(block.data(), 480, true, sink); // 3 tables and 19 packets: 22, one left over
  // 22 packets fill three seven-packet messages and leave one waiting.
  ASSERT_EQ(sink.calls, 3);
  // The flush's message is the one refused, so it counts as one failed message.
  sink.refused = {3};
  chain.flush(sink);
  EXPECT_EQ(sink.calls, 4);
  EXPECT_EQ(chain.takeFailedMessages(), 1);
  // After flushing, nothing is waiting, so a second flush and a flush after restart make no calls.
  chain.flush(sink);
  EXPECT_EQ(sink.calls, 4);
  ASSERT_TRUE(chain.restart(error));
  chain.flush(sink);
  EXPECT_EQ(sink.calls, 4);
}

// Audio that once stopped the AAC path (found by fuzzing the chain), through the real encoder:
// far beyond full scale mixed with tiny values at 44.1 kHz mono kept it searching for minutes;
// full-scale stereo at 96 kHz made it abort the process. Each now streams, ended cleanly, without
// a fault the TS checker can find.
TEST(ChainHostileAudio, StreamsWhatOnceStoppedTheAacPath)
{
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
  const float kAboveOne = std::nextafter(1.0f, 2.0f);
  std::vector<float> square = {-kMax,      kNan,        -kNan,     kInf, -kInf, kDenormal,
                               -0.511811f, -0.0866142f, kDenormal, kNan, kNan};
  // Runs of one value between the extremes, placed among the non-finite and out-of-range samples.
  square.insert(square.end(), 25, 0.401575f);
  square.push_back(0.96063f);
  square.insert(square.end(), 5, 0.401575f);
  square.insert(square.end(), {kAboveOne,
                               kMax,
                               -kMax,
                               0.0f,
                               -0.0f,
                               kNan,
                               kNan,
                               -kNan,
                               kInf,
                               -kInf,
                               kDenormal,
                               -kDenormal,
                               std::numeric_limits<float>::min() / 2,
                               1.0f,
                               -1.0f,
                               8388607.0f / 8388608.0f,
                               kAboveOne,
                               kMax,
                               -kMax,
                               0.0f,
                               -0.0f,
                               kNan});
  const struct
  {
    int rate;
    int channels;
    int blocks;
    std::vector<float> samples; // interleaved, repeated as long as the blocks need
  } cases[] = {
      {44100,
       1,
       9,
       {-3.9445313e-24f, -3.9445159e-24f, -3.9445159e-24f, -3.9445159e-24f, -530825.5f,
        -3.9445120e-24f, -3.9445159e-24f, -530825.5f, -34788139008.0f, 1.4e-45f, 0.0f,
        4.5917748e-39f, -1.6640295e-24f, 1.6681197e-40f, 0.0f, 0.0f, -1.0000060f, 3.5873241e-43f,
        kNan}},
      {96000, 2, 37, square},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels));
    Chain chain;
    BufferSink sink;
    // Default settings. The AAC checker below, which must report no errors, is what ties these
    // cases to the AAC path.
    Settings s;
    std::string error;
    ASSERT_TRUE(chain.configure(s, c.rate, c.channels, error)) << error;
    ASSERT_TRUE(chain.restart(error)) << error;
    std::vector<float> block(2 * Chain::kBlockStride);
    const int frames = c.rate / 100;
    std::size_t next = 0;
    for (int b = 0; b < c.blocks; ++b)
    {
      for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch, next = (next + 1) % c.samples.size())
          block[static_cast<std::size_t>(ch * Chain::kBlockStride + i)] = c.samples[next];
      chain.pushBlock(block.data(), frames, true, sink);
    }
    // The stream is flushed so the checker's finish also sees a complete last PES.
    chain.flush(sink);
    TsChecker checker(TsChecker::Codec::aac, chain.rate(), chain.channels());
    for (const auto& m : sink.messages)
      checker.message(m.data(), m.size());
    checker.finish();
    EXPECT_TRUE(checker.errors().empty()) << checker.summary();
    EXPECT_FALSE(checker.pes().empty());
  }
}

// A NaN from the host becomes one silent sample instead of spreading through the filter.
TEST_F(ChainFixture, NonFiniteInputIsSilencedBeforeResampling)
{
  start(Settings::kCodecPcm, 44100, 2);
  // Left sample 10000 is NaN; everything else matches the clean run below.
  push(0.5, 10000);
  const std::vector<uint8_t> withNan = sink.bytes();

  Chain clean;
  BufferSink cleanSink;
  Settings s;
  s.codec = Settings::kCodecPcm;
  std::string error;
  ASSERT_TRUE(clean.configure(s, 44100, 2, error));
  ASSERT_TRUE(clean.restart(error));
  std::vector<float> block(2 * Chain::kBlockStride, 0.0f);
  for (long b = 0, p = 0; b < 50; ++b)
  {
    for (int i = 0; i < 441; ++i, ++p)
    {
      const float v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 997 * p / 44100));
      // The clean input has 0 where the NaN was. Identical output proves the NaN was replaced by
      // silence before the resampler.
      block[i] = p == 10000 ? 0.0f : v;
      block[Chain::kBlockStride + i] = -v;
    }
    clean.pushBlock(block.data(), 441, true, cleanSink);
  }
  // Byte-for-byte equality covers the whole stream, so a NaN spreading through the filter would
  // show up in later PES too.
  EXPECT_EQ(withNan, cleanSink.bytes());
}

// Service names go into the SDT cut to 80 bytes; a name beyond ASCII is marked as UTF-8 and cut
// between characters.
TEST_F(ChainFixture, ServiceNameIsCutAndMarkedForTheReceiver)
{
  const struct
  {
    std::string name;
    std::vector<uint8_t> field; // length byte and bytes
  } cases[] = {
      {"Orvane 2", hex({8, 'O', 'r', 'v', 'a', 'n', 'e', ' ', '2'})},
      {std::string(100, 'x'),
       []
       {
         std::vector<uint8_t> v(1, 80);
         v.insert(v.end(), 80, 'x');
         return v;
       }()},
      {"Sal\xC3\xA9", hex({6, 0x15, 'S', 'a', 'l', 0xC3, 0xA9})},
      {std::string(78, 'y') + "\xC3\xA9",
       []
       {
         // 78 'y' plus the two-byte é would need 81 bytes with the marker, so the é is dropped
         // whole: a length of 79 and no broken sequence.
         std::vector<uint8_t> v = {79, 0x15};
         v.insert(v.end(), 78, 'y');
         return v;
       }()},
  };
  for (const auto& c : cases)
  {
    Chain named;
    BufferSink out;
    Settings s;
    s.codec = Settings::kCodecPcm;
    s.serviceName = c.name;
    std::string error;
    ASSERT_TRUE(named.configure(s, 48000, 2, error));
    ASSERT_TRUE(named.restart(error));
    std::vector<float> block(2 * Chain::kBlockStride, 0.0f);
    for (int i = 0; i < 2; ++i)
      named.pushBlock(block.data(), 480, true, out);
    TsChecker checker(TsChecker::Codec::pcm, 48000, 2);
    for (const auto& m : out.messages)
      checker.message(m.data(), m.size());
    EXPECT_TRUE(checker.errors().empty()) << checker.summary();
    const std::vector<uint8_t>& sdt = checker.section(0x0011);
    ASSERT_GT(sdt.size(), 28u);
    // The name field starts 28 bytes into the SDT section. The section ends with it plus the
    // 4-byte CRC, so nothing follows the name.
    EXPECT_EQ(slice(sdt, 28, c.field.size()), c.field) << c.name;
    EXPECT_EQ(sdt.size(), 28 + c.field.size() + 4) << c.name;
  }
}

TEST(Chain, StreamRateAndAutomaticBitRate)
{
  // AAC keeps 44.1 kHz and 48 kHz input and maps other rates to 48 kHz. PCM is always 48 kHz.
  EXPECT_EQ(Chain::streamRate(44100, Settings::kCodecAac), 44100);
  EXPECT_EQ(Chain::streamRate(44100, Settings::kCodecPcm), 48000);
  EXPECT_EQ(Chain::streamRate(48000, Settings::kCodecAac), 48000);
  EXPECT_EQ(Chain::streamRate(88200, Settings::kCodecAac), 48000);
  EXPECT_EQ(Chain::streamRate(96000, Settings::kCodecPcm), 48000);
  // A bit rate of 0 means automatic, 96 kbps per channel. Any other value passes through
  // unchanged.
  EXPECT_EQ(Chain::aacKbps(0, 1), 96);
  EXPECT_EQ(Chain::aacKbps(0, 2), 192);
  EXPECT_EQ(Chain::aacKbps(128, 1), 128);
}

} // namespace
} // namespace orvane::srt

namespace orvane::srt
{
namespace
{

// Packets of a set size for every 1024 frames, so the packetizer's edges can be hit on purpose.
class FixedEncoder : public AacEncoder
{
public:
  explicit FixedEncoder(std::size_t length)
      : mPacket(length, 0x5A)
  {
  }
  // Frames are counted rather than encoded. Each full 1024 frames gives one packet, and the
  // remainder carries over: three 480-frame blocks give one packet and leave 416.
  void encode(const float*, int frames, const PacketSink& sink) override
  {
    for (mPending += frames; mPending >= kFramesPerPacket; mPending -= kFramesPerPacket)
      sink(mPacket.data(), mPacket.size());
  }

private:
  // Every packet holds the same repeated byte, so only its length shapes the stream.
  std::vector<uint8_t> mPacket;
  int mPending = 0;
};

class AacChainFixture : public ChainFixture
{
protected:
  void startFixed(std::size_t packetLength)
  {
    // The factory must be installed before start, because restart is where the encoder is made.
    chain.setEncoderFactory([packetLength](int, int, int, std::string&)
                            { return std::make_unique<FixedEncoder>(packetLength); });
    start(Settings::kCodecAac, 48000, 2);
  }
};

TEST_F(AacChainFixture, AacStreamsPassTheCheckerAtBothRatesInMonoAndStereo)
{
  const struct
  {
    int rate, channels;
  } cases[] = {{48000, 2}, {48000, 1}, {44100, 2}, {44100, 1}};
  for (const int kbps : {96, 128, 160, 192})
    for (const auto& c : cases)
    {
      Chain fresh;
      BufferSink out;
      Settings s;
      s.codec = Settings::kCodecAac;
      s.bitrate = kbps;
      std::string error;
      ASSERT_TRUE(fresh.configure(s, c.rate, c.channels, error)) << error;
      ASSERT_TRUE(fresh.restart(error)) << error;
      // AAC at 44.1 kHz and 48 kHz keeps the host rate, so the checker gets the input rate
      // directly.
      ASSERT_EQ(fresh.rate(), c.rate);
      std::vector<float> block(2 * Chain::kBlockStride);
      const int frames = c.rate / 100;
      for (long b = 0, p = 0; b < 200; ++b)
      {
        for (int i = 0; i < frames; ++i, ++p)
          block[i] = block[Chain::kBlockStride + i] =
              static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * p / c.rate));
        fresh.pushBlock(block.data(), frames, true, out);
      }
      TsChecker checker(TsChecker::Codec::aac, c.rate, c.channels);
      for (const auto& m : out.messages)
        checker.message(m.data(), m.size());
      const std::string what = std::to_string(kbps) + " kbps " + std::to_string(c.rate) + "/" +
                               std::to_string(c.channels);
      EXPECT_TRUE(checker.errors().empty()) << what << "\n" << checker.summary();
      EXPECT_GE(checker.pes().size(), 80u) << what;
      // 3600 ticks is 40 ms and 9000 is 100 ms, the PCR and table spacing limits.
      EXPECT_LE(checker.longestPcrGap(), 3600u) << what;
      EXPECT_LE(checker.longestTablesGap(), 9000u) << what;
      EXPECT_EQ(checker.section(0x1000),
                hex({0x02, 0xB0, 0x12, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0,
                     0x00, 0x0F, 0xE1, 0x00, 0xF0, 0x00, 0xB6, 0x9B, 0xC0, 0xD9}));
    }
}

// However many packets an AAC frame takes, from one to a score, the PCR comes at least every
// 40 ms and the tables every 100 ms.
TEST_F(AacChainFixture, PcrAndTablesKeepTheirSpacingForAnyFrameSize)
{
  for (const int rate : {44100, 48000})
    for (const std::size_t packet : {10u, 200u, 700u, 4000u})
    {
      Chain fresh;
      BufferSink out;
      fresh.setEncoderFactory([packet](int, int, int, std::string&)
                              { return std::make_unique<FixedEncoder>(packet); });
      Settings s;
      std::string error;
      ASSERT_TRUE(fresh.configure(s, rate, 2, error));
      ASSERT_TRUE(fresh.restart(error));
      std::vector<float> block(2 * Chain::kBlockStride, 0.0f);
      for (int b = 0; b < 300; ++b)
        fresh.pushBlock(block.data(), rate / 100, true, out);
      TsChecker checker(TsChecker::Codec::aac, rate, 2);
      for (const auto& m : out.messages)
        checker.message(m.data(), m.size());
      EXPECT_TRUE(checker.errors().empty()) << rate << "/" << packet << "\n" << checker.summary();
      EXPECT_LE(checker.longestPcrGap(), 3600u) << rate << "/" << packet;
      EXPECT_LE(checker.longestTablesGap(), 9000u) << rate << "/" << packet;
      // 300 blocks is 3 s, so tables at least every 100 ms give at least 30 sets.
      EXPECT_GE(checker.tableSets(), 30) << rate << "/" << packet;
    }
}

// AAC at 48 kHz: one PES per 1024 frames (1920 ticks), here 221 bytes in two packets, the second
// timed 184 / 221 of the way into the PES. The PCR and the tables go into the last packet before
// they would come later than 40 ms and 100 ms, the tables together with a PCR: every 4 PES the
// tables and a PCR, then a PCR in the next PES's second packet and one at the start of the 4th.
TEST_F(AacChainFixture, AacCadenceAt48kHz)
{
  startFixed(200);
  push(2.0);
  TsChecker checker = check();
  ASSERT_TRUE(checker.errors().empty()) << checker.summary();
  ASSERT_GE(checker.pes().size(), 90u);
  for (std::size_t i = 0; i < checker.pes().size(); ++i)
  {
    const auto& pes = checker.pes()[i];
    // 1920 ticks of the 90 kHz clock is 1024 frames at 48 kHz.
    const uint64_t base = 1920 * i;
    EXPECT_EQ(pes.pts, 9000 + base);
    EXPECT_EQ(pes.packets, 2);
    EXPECT_EQ(pes.pcr, i % 4 == 0 || i % 4 == 3) << i;
    // The mid-PES PCR is timed by byte position: the second packet starts 184 of 221 bytes in,
    // 1668 ticks after the PES start with integer division.
    EXPECT_EQ(pes.laterPcrs,
              i % 4 == 1 ? std::vector<uint64_t>{base + 1920 * 184 / 221} : std::vector<uint64_t>{})
        << i;
    EXPECT_EQ(pes.afterTables, i % 4 == 0) << i;
    EXPECT_EQ(slice(pes.payload, 0, 7), hex({0xFF, 0xF1, 0x4C, 0x80, 0x19, 0xFF, 0xFC}));
  }
  // The longest PCR gap runs from that mid-PES PCR to the PCR at the start of the fourth PES: 1668
  // + 1920 = 3588 ticks, just under 3600.
  EXPECT_EQ(checker.longestPcrGap(), 1920u * 184 / 221 + 1920);
  // The tables come every fourth PES: 7680 ticks.
  EXPECT_EQ(checker.longestTablesGap(), 4u * 1920);
}

// Where the PES ends decides the last packet's adaptation field: one length byte alone for 183
// bytes left, a length and a flags byte for 182, and PCR plus stuffing for a short PES.
TEST_F(AacChainFixture, LastPacketsAdaptationFieldFitsTheBytesLeft)
{
  const struct
  {
    std::size_t packet; // AAC packet bytes; the PES adds 14 + 7
    std::size_t packets;
    std::vector<uint8_t> lastField;
  } cases[] = {
      {176 + 183 - 21, 2, hex({0x00})},
      {176 + 182 - 21, 2, hex({0x01, 0x00})},
      {176 + 184 - 21, 2, {}},
      {10, 1, {}},
  };
  for (const auto& c : cases)
  {
    Chain fresh;
    BufferSink out;
    fresh.setEncoderFactory([&](int, int, int, std::string&)
                            { return std::make_unique<FixedEncoder>(c.packet); });
    Settings s;
    std::string error;
    ASSERT_TRUE(fresh.configure(s, 48000, 2, error));
    ASSERT_TRUE(fresh.restart(error));
    std::vector<float> block(2 * Chain::kBlockStride, 0.0f);
    for (int b = 0; b < 30; ++b)
      fresh.pushBlock(block.data(), 480, true, out);
    TsChecker checker(TsChecker::Codec::aac, 48000, 2);
    for (const auto& m : out.messages)
      checker.message(m.data(), m.size());
    ASSERT_TRUE(checker.errors().empty()) << c.packet << "\n" << checker.summary();
    ASSERT_FALSE(checker.pes().empty());
    EXPECT_EQ(checker.pes()[0].packets, static_cast<int>(c.packets)) << c.packet;
    const std::vector<uint8_t> ts = out.bytes();
    // The three table packets come first, so the first PES's last packet is packet 3 + packets −
    // 1.
    const std::size_t last = 188 * (3 + c.packets - 1);
    if (c.packets == 1)
    {
      // A 10-byte packet makes a 31-byte PES, so the field is 153 bytes: a length of 152, flags
      // 0x10 for the PCR, six PCR bytes, then 145 stuffing bytes from byte 12.
      const std::size_t field = 184 - (14 + 7 + c.packet);
      EXPECT_EQ(ts[last + 4], field - 1);
      EXPECT_EQ(ts[last + 5], 0x10);
      EXPECT_EQ(slice(ts, last + 12, field - 8), std::vector<uint8_t>(field - 8, 0xFF));
    }
    else if (c.lastField.empty())
      EXPECT_EQ(ts[last + 3] & 0x30, 0x10) << c.packet;
    else
    {
      EXPECT_EQ(ts[last + 3] & 0x30, 0x30) << c.packet;
      EXPECT_EQ(slice(ts, last + 4, c.lastField.size()), c.lastField) << c.packet;
    }
  }
}

// An encoder that cannot be made must not leave a chain that looks as if it streamed.
TEST_F(AacChainFixture, MissingEncoderIsReportedAndSendsNothing)
{
  chain.setEncoderFactory(
      [](int, int, int, std::string& error) -> std::unique_ptr<AacEncoder>
      {
        error = "The Mac's AAC encoder could not be started.";
        return nullptr;
      });
  Settings s;
  std::string error;
  ASSERT_TRUE(chain.configure(s, 48000, 2, error));
  // The factory's error is passed straight up by restart, and the chain stays not streaming.
  EXPECT_FALSE(chain.restart(error));
  EXPECT_EQ(error, "The Mac's AAC encoder could not be started.");
  EXPECT_FALSE(chain.streaming());
  // rate is set by hand because start was never called, and push reads it for its block size.
  rate = 48000;
  push(0.5);
  EXPECT_EQ(sink.calls, 0);
}

} // namespace
} // namespace orvane::srt
