#include "orvane/stream/FeedPump.h"

#include "tests/orvane/stream/FeedTestWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace orvane::stream
{
namespace
{

// The sender loops' turn, in seconds.
constexpr double kTurn = std::chrono::duration<double>(FeedPump::kTurn).count();

struct Handed
{
  bool audio;
  int frames;
  int channels;
  float first;
  uint64_t buffered; // frames left in the ring after the block
  bool continues;    // audio that starts right after the previous audio block
};

// One output's feed with a simulated host writing blocks and a sender loop turning every 2 ms.
class FeedSim
{
public:
  void begin(double rate, double delay)
  {
    input.setSampleRate(rate);
    input.setDelaySeconds(delay);
    input.open();
    pump.start(input);
  }

  void pullAt(double t)
  {
    now = t;
    pump.pull(now, [this](bool audio, int frames, int channels, const float* buffer)
              { hand(audio, frames, channels, buffer); });
  }

  // The sender loop's turns for `seconds`, with the host writing `hostBlock` frames whenever a
  // block is due at the input's rate × `writerSpeed` (nothing while `paused`). While `held`, the
  // time passes and the host writes, but the sender does not turn.
  void run(double seconds)
  {
    const long turns = std::lround(seconds / kTurn);
    for (long k = 0; k < turns; ++k)
    {
      if (!paused)
      {
        writerCredit += kTurn * input.sampleRate() * writerSpeed;
        while (writerCredit >= hostBlock)
        {
          writer.write(hostBlock, writerChannels);
          writerCredit -= hostBlock;
        }
      }
      if (held)
      {
        now += kTurn;
        continue;
      }
      if (pump.inputChanged(input))
        pump.start(input);
      pump.setDelay(input);
      pump.resetDropouts(resetRequest);
      pullAt(now + kTurn);
    }
  }

  uint64_t buffered() const
  {
    const FeedFifo* fifo = input.fifo();
    return fifo == nullptr ? 0 : fifo->head() - fifo->read();
  }
  int silentFrom(size_t from) const { return count(from, false); }
  int audioFrom(size_t from) const { return count(from, true); }
  // Index of the first audio block at or after `from`, or blocks.size().
  size_t firstAudioFrom(size_t from) const
  {
    while (from < blocks.size() && !blocks[from].audio)
      ++from;
    return from;
  }
  int count(size_t from, bool audio) const
  {
    int n = 0;
    for (size_t i = from; i < blocks.size(); ++i)
      n += blocks[i].audio == audio ? 1 : 0;
    return n;
  }

  FeedInput input;
  testing::IndexWriter writer{input};
  FeedPump pump;
  std::atomic<bool> resetRequest{false};
  double now = 0.0;
  double writerCredit = 0.0;
  double writerSpeed = 1.0;
  int hostBlock = 512;
  int writerChannels = 2;
  bool paused = false;
  bool held = false;

  std::vector<Handed> blocks;
  int unexplainedBreaks = 0; // audio that breaks the count without a dropout being counted
  int breaks = 0;

private:
  void hand(bool audio, int frames, int channels, const float* buffer)
  {
    Handed h{audio, frames, channels, buffer[0], buffered(), false};
    if (audio)
    {
      EXPECT_EQ(testing::firstBreak(buffer, frames, channels, -1.0, FeedPump::kRowStride), -1)
          << "audio torn inside a block";
      h.continues = mHaveLast && buffer[0] == testing::indexValue(mLastEnd);
      if (mHaveLast && !h.continues)
      {
        ++breaks;
        if (pump.dropouts() == mLastDropouts)
          ++unexplainedBreaks;
      }
      mHaveLast = true;
      mLastEnd = static_cast<uint64_t>(buffer[frames - 1]) + 1;
      mLastDropouts = pump.dropouts();
    }
    else
    {
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
          ASSERT_EQ(buffer[c * FeedPump::kRowStride + i], 0.0f) << "silence must be zeros";
    }
    blocks.push_back(h);
  }

  bool mHaveLast = false;
  uint64_t mLastEnd = 0;
  int mLastDropouts = 0;
};

class FeedPumpTest : public ::testing::Test, public FeedSim
{
};

TEST_F(FeedPumpTest, BlocksAreTenMillisecondsOfThePacingRate)
{
  struct Row
  {
    double rate;
    int block;
    double pacedRate;
  };
  const Row rows[] = {
      {44100, 441, 44100},    {48000, 480, 48000},      {96000, 960, 96000},
      {192000, 1920, 192000}, {384000, 1920, 384000},   {22050, 221, 22050},
      {0, 10, 1000},          {500, 10, 1000},          {-48000, 10, 1000},
      {NAN, 10, 1000},        {INFINITY, 1920, 768000},
  };
  for (const Row& row : rows)
  {
    FeedInput in;
    in.setSampleRate(row.rate);
    in.open();
    FeedPump p;
    p.start(in);
    EXPECT_EQ(p.block(), row.block) << row.rate;
    EXPECT_EQ(p.rate(), row.pacedRate) << row.rate;
    int handed = 0;
    const auto hand = [&](bool audio, int frames, int channels, const float*)
    {
      EXPECT_FALSE(audio);
      EXPECT_EQ(frames, row.block);
      EXPECT_EQ(channels, 2);
      ++handed;
    };
    p.pull(10.0, hand);
    p.pull(10.5, hand);
    p.pull(11.0, hand);
    EXPECT_EQ(handed, static_cast<int>(row.pacedRate / row.block)) << row.rate;
  }
}

TEST_F(FeedPumpTest, APullCatchesUpAtMostHalfASecond)
{
  begin(48000, 0.04);
  pullAt(1.0);
  EXPECT_TRUE(blocks.empty());
  pullAt(31.0); // the sender slept 30 s
  EXPECT_EQ(blocks.size(), 50u);
  pullAt(30.0); // a clock that went back hands out nothing
  pullAt(30.0 + 0.00999);
  EXPECT_EQ(blocks.size(), 50u);
}

TEST_F(FeedPumpTest, WaitsUntilTheDelayAndOneBlockAreBuffered)
{
  begin(48000, 0.04);
  pullAt(0.0);
  writer.write(1920 + 479);
  pullAt(0.01);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_FALSE(blocks[0].audio);
  EXPECT_TRUE(pump.waiting());
  writer.write(1);
  pullAt(0.02);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[1].audio);
  EXPECT_EQ(blocks[1].first, 0.0f);
  EXPECT_EQ(blocks[1].buffered, 1920u);
}

TEST_F(FeedPumpTest, StartDropsWhatTheRingHolds)
{
  input.open();
  writer.write(5000);
  begin(48000, 0.04);
  EXPECT_EQ(buffered(), 0u);
  run(0.5);
  const size_t first = firstAudioFrom(0);
  ASSERT_LT(first, blocks.size());
  EXPECT_EQ(blocks[first].first, 5000.0f);
  EXPECT_GE(blocks[first].buffered, 1920u);
  EXPECT_EQ(silentFrom(first), 0);
  EXPECT_EQ(pump.dropouts(), 0);
  EXPECT_EQ(breaks, 0);
}

// A change of the buffer setting while audio flows, at 48 kHz. A small one only moves the target
// and the drift control walks the buffer there; a much longer one hands out silence until the ring
// holds the new target and a block; a much shorter one drops the excess at once, so the next audio
// jumps forward. None of them counts a dropout.
TEST_F(FeedPumpTest, ADelayChangeTakesEffectAsItsSizeAsks)
{
  struct Row
  {
    const char* what;
    double from;
    double to;
    double settleSeconds; // audio flows this long before the change
    double afterSeconds;  // and this long after it
    bool dropsAtOnce;     // the change itself leaves only the new target in the ring
    size_t minSilent;     // silent blocks after the change, before the audio resumes
    size_t maxSilent;
    bool slowsThePace; // the drift control takes blocks more slowly to let the buffer grow
  };
  const Row rows[] = {
      {"40 to 50 ms", 0.04, 0.05, 1.0, 3.0, false, 0, 0, true},
      {"40 to 200 ms", 0.04, 0.2, 1.0, 1.0, false, 15, 18, false},
      {"200 to 40 ms", 0.2, 0.04, 1.5, 0.5, true, 0, 0, false},
  };
  constexpr double kRate = 48000;
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.what);
    FeedSim sim;
    sim.begin(kRate, row.from);
    sim.run(row.settleSeconds);
    const auto target = static_cast<uint64_t>(std::llround(row.to * kRate));
    const uint64_t before = sim.buffered();
    if (row.dropsAtOnce)
    {
      ASSERT_GT(before, static_cast<uint64_t>(std::llround(row.from * kRate)));
    }
    const size_t mark = sim.blocks.size();
    sim.input.setDelaySeconds(row.to);
    sim.pump.setDelay(sim.input);
    EXPECT_EQ(sim.pump.delay(), row.to);
    EXPECT_EQ(sim.buffered(), row.dropsAtOnce ? target : before);

    sim.run(row.afterSeconds);
    const size_t resumed = sim.firstAudioFrom(mark);
    ASSERT_LT(resumed, sim.blocks.size());
    EXPECT_GE(resumed - mark, row.minSilent);
    EXPECT_LE(resumed - mark, row.maxSilent);
    if (row.minSilent > 0)
    {
      EXPECT_GE(sim.blocks[resumed].buffered, target);
    }
    EXPECT_EQ(sim.silentFrom(resumed), 0);
    EXPECT_EQ(sim.blocks[resumed].continues, !row.dropsAtOnce);
    EXPECT_EQ(sim.breaks, row.dropsAtOnce ? 1 : 0);
    EXPECT_EQ(sim.pump.dropouts(), 0);
    if (row.slowsThePace)
    {
      EXPECT_LT(sim.pump.adjust(), 0.0);
    }
  }
}

// A sender thread held for longer than one pull makes up (a clean stream end that waits out the
// receiver's latency, a call that blocks) comes back at the target: the next pull hands out at
// most 0.5 s of blocks, the newest ones, and leaves the target in the ring; the rest is dropped
// at once instead of being drained at 0.1 % for minutes. A shorter hold is made up in full. When
// the host wrote more than the ring holds meanwhile, that counts one dropout, as it always does.
TEST_F(FeedPumpTest, AHeldSenderComesBackAtTheTarget)
{
  struct Row
  {
    double rate;
    double delay;
    double hold;
    int breaks;
    int dropouts;
  };
  const Row rows[] = {
      {48000, 0.04, 1.25, 1, 0}, {48000, 0.04, 0.6, 1, 0}, {44100, 0.2, 1.5, 1, 0},
      {48000, 0.04, 0.3, 0, 0},  {48000, 0.04, 8.0, 1, 1}, {192000, 1.0, 0.6, 1, 1},
      {96000, 0.5, 1.0, 1, 0},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(::testing::Message()
                 << row.rate << " Hz, " << row.delay << " s, held " << row.hold << " s");
    FeedSim sim;
    sim.begin(row.rate, row.delay);
    sim.run(row.delay + 1.0);
    const uint64_t target = sim.pump.targetFrames();
    const auto block = static_cast<uint64_t>(sim.pump.block());
    // What a steady feed holds between the host's writes and the pump's blocks.
    const uint64_t steady = target + block + static_cast<uint64_t>(sim.hostBlock);
    ASSERT_LE(sim.buffered(), steady);

    sim.held = true;
    sim.run(row.hold);
    sim.held = false;
    const size_t mark = sim.blocks.size();
    const uint64_t writtenBeforePull = sim.writer.written();
    sim.pullAt(sim.now + kTurn);
    ASSERT_GT(sim.blocks.size(), mark);
    EXPECT_LE(sim.blocks.size() - mark, static_cast<size_t>(FeedPump::kMaxStepSeconds / 0.01 + 1));
    if (row.breaks > 0)
    {
      EXPECT_NEAR(static_cast<double>(sim.buffered()), static_cast<double>(target),
                  static_cast<double>(block));
      // The blocks handed out after the hold end where the target begins.
      const uint64_t due = static_cast<uint64_t>(sim.blocks.size() - mark) * block;
      EXPECT_EQ(sim.blocks[mark].first, testing::indexValue(writtenBeforePull - target - due));
    }

    const size_t resumed = sim.blocks.size();
    sim.run(3.0);
    for (size_t i = mark; i < sim.blocks.size(); ++i)
    {
      ASSERT_TRUE(sim.blocks[i].audio) << "block " << i - mark << " after the hold";
      if (i >= resumed)
      {
        ASSERT_LE(sim.blocks[i].buffered, steady) << "block " << i - mark << " after the hold";
      }
    }
    EXPECT_EQ(sim.breaks, row.breaks);
    EXPECT_EQ(sim.pump.dropouts(), row.dropouts);
  }
}

TEST_F(FeedPumpTest, AWriterPauseCountsADropoutOnlyWhenItIsShort)
{
  struct Row
  {
    double pause;
    int dropouts;
  };
  // With a 40 ms buffer a pause dries the ring after about 40 ms; a dry spell counts as a dropout
  // when the writer comes back within the buffer plus 0.1 s (the host did not stop playing).
  const Row rows[] = {{0.08, 1}, {0.1, 1}, {0.12, 1}, {0.2, 0}, {0.3, 0}, {2.0, 0}};
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.pause);
    FeedSim sim;
    sim.begin(48000, 0.04);
    sim.run(1.0);
    const size_t mark = sim.blocks.size();
    sim.paused = true;
    sim.run(row.pause);
    EXPECT_GT(sim.silentFrom(mark), 0);
    sim.paused = false;
    sim.run(0.5);
    EXPECT_EQ(sim.pump.dropouts(), row.dropouts);
    EXPECT_EQ(sim.blocks.back().audio, true);
    EXPECT_EQ(sim.breaks, 0); // after a dry spell the audio goes on where it stopped
  }
}

TEST_F(FeedPumpTest, AWriterThatOvertakesTheReaderResyncs)
{
  struct Row
  {
    const char* name;
    uint64_t burst;
  };
  const Row rows[] = {{"burst", FeedFifo::kCapacity},
                      {"one long block", FeedFifo::kCapacity + 5000}};
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.name);
    FeedSim sim;
    sim.begin(48000, 0.04);
    sim.run(1.0);
    const size_t mark = sim.blocks.size();
    sim.writer.write(static_cast<int>(row.burst));
    sim.pullAt(sim.now + 0.01);
    ASSERT_EQ(sim.blocks.size(), mark + 1);
    EXPECT_EQ(sim.pump.dropouts(), 1);
    EXPECT_TRUE(sim.blocks[mark].audio);
    EXPECT_EQ(sim.blocks[mark].first, testing::indexValue(sim.writer.written() - 1920));
    sim.run(1.0);
    EXPECT_EQ(sim.silentFrom(mark), 0);
    EXPECT_EQ(sim.pump.dropouts(), 1);
    EXPECT_EQ(sim.unexplainedBreaks, 0);
  }
}

TEST_F(FeedPumpTest, AWriteInProgressOverTheNextFramesGivesSilence)
{
  begin(48000, 0.04);
  run(1.0);
  const uint64_t avail = buffered();
  const size_t mark = blocks.size();
  // A write that reaches the first frame about to be read; the pump runs in the middle of it.
  const uint64_t frames = FeedFifo::kCapacity - avail + 1;
  bool pulled = false;
  input.fifo()->write(frames,
                      [&](uint64_t i, float& left, float& right)
                      {
                        if (i == frames / 2 && !pulled)
                        {
                          pulled = true;
                          pullAt(now + 0.01);
                        }
                        left = testing::indexValue(writer.written() + i);
                        right = -left;
                      });
  ASSERT_EQ(blocks.size(), mark + 1);
  EXPECT_FALSE(blocks[mark].audio);
  EXPECT_EQ(pump.dropouts(), 1);
  pullAt(now + 0.01);
  EXPECT_TRUE(blocks.back().audio);
  EXPECT_EQ(pump.dropouts(), 1);
}

TEST_F(FeedPumpTest, ASteadySurplusSpeedsThePaceByAtMostATenthOfAPercent)
{
  begin(48000, 0.04);
  run(1.0);
  writer.write(4800); // 100 ms more than the target
  run(2.5);
  EXPECT_EQ(pump.adjust(), FeedPump::kMaxAdjustRatio);

  const size_t mark = blocks.size();
  run(10.0);
  EXPECT_NEAR(static_cast<double>(blocks.size() - mark), 1001.0, 1.0);

  // The surplus drains by 1 ms per second; below 50 ms the correction shrinks with it.
  double releasedAfter = -1.0;
  for (int s = 0; s < 600 && releasedAfter < 0.0; ++s)
  {
    run(0.1);
    if (pump.adjust() < FeedPump::kMaxAdjustRatio)
      releasedAfter = 12.5 + s * 0.1;
  }
  EXPECT_GT(releasedAfter, 40.0);
  EXPECT_LT(releasedAfter, 60.0);
  EXPECT_GT(pump.adjust(), 0.0);
  EXPECT_EQ(pump.dropouts(), 0);
  EXPECT_EQ(breaks, 0);
}

TEST_F(FeedPumpTest, ASlowWriterSlowsThePaceAndNeverRunsDry)
{
  begin(48000, 0.04);
  writerSpeed = 0.9995;
  run(1.0);
  const size_t mark = blocks.size();
  run(60.0);
  EXPECT_LT(pump.adjust(), 0.0);
  EXPECT_GT(pump.adjust(), -FeedPump::kMaxAdjustRatio);
  EXPECT_EQ(silentFrom(mark), 0);
  EXPECT_EQ(pump.dropouts(), 0);
}

TEST_F(FeedPumpTest, ARateOrChannelChangeStartsAfresh)
{
  begin(48000, 0.04);
  run(1.0);
  paused = true;
  run(0.1);
  paused = false;
  run(0.5);
  ASSERT_EQ(pump.dropouts(), 1);

  input.setSampleRate(44100);
  EXPECT_TRUE(pump.inputChanged(input));
  run(0.002);
  EXPECT_EQ(pump.block(), 441);
  EXPECT_EQ(pump.startedRate(), 44100);
  EXPECT_EQ(pump.dropouts(), 0);
  EXPECT_TRUE(pump.waiting());

  run(1.0);
  paused = true;
  run(0.1);
  paused = false;
  run(0.5);
  ASSERT_EQ(pump.dropouts(), 1);
  writerChannels = 1;
  run(1.0);
  EXPECT_EQ(pump.channels(), 1);
  EXPECT_EQ(pump.dropouts(), 0);
  EXPECT_TRUE(blocks.back().audio);
  EXPECT_EQ(blocks.back().channels, 1);
}

TEST_F(FeedPumpTest, TheResetRequestClearsTheCountOnce)
{
  begin(48000, 0.04);
  run(1.0);
  paused = true;
  run(0.1);
  paused = false;
  run(0.5);
  ASSERT_EQ(pump.dropouts(), 1);
  resetRequest = true;
  run(0.01);
  EXPECT_EQ(pump.dropouts(), 0);
  EXPECT_FALSE(resetRequest.load());
}

TEST_F(FeedPumpTest, APumpStartedBeforeTheRingExistsPicksItUp)
{
  input.setSampleRate(48000);
  pump.start(input);
  run(0.1);
  EXPECT_EQ(audioFrom(0), 0);
  input.open();
  run(0.5);
  EXPECT_TRUE(blocks.back().audio);
}

TEST_F(FeedPumpTest, LongBuffersAtHighRatesStayWithinTheRing)
{
  struct Row
  {
    double rate;
    double delay;
    uint64_t target;
  };
  const Row rows[] = {
      {192000, 1.0, 192000},
      {352800, 1.0, FeedPump::kMaxTargetFrames},
      {384000, 1.0, FeedPump::kMaxTargetFrames},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.rate);
    FeedSim sim;
    sim.begin(row.rate, row.delay);
    EXPECT_EQ(sim.pump.targetFrames(), row.target);
    sim.run(2.0);
    const size_t first = sim.firstAudioFrom(0);
    ASSERT_LT(first, sim.blocks.size());
    EXPECT_GE(sim.blocks[first].buffered, row.target);
    sim.run(20.0);
    EXPECT_EQ(sim.silentFrom(first), 0);
    EXPECT_EQ(sim.pump.dropouts(), 0);
    EXPECT_EQ(sim.breaks, 0);
  }
}

} // namespace
} // namespace orvane::stream
