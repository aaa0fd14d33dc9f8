/*
 * Drives a FeedPump from two real threads that share only the input and the pump. The render
 * thread writes counted 512-frame blocks on a steady-clock schedule, and three times writes one
 * slow ring write longer than the ring between those stretches. The sender thread pulls about
 * every millisecond with the elapsed time and checks each audio block against the count. The
 * counters are plain ints written only by the sender and read after its join.
 */
#include "orvane/stream/FeedPump.h"

#include "tests/orvane/stream/FeedTestWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvane::stream
{
namespace
{

using Clock = std::chrono::steady_clock;

// A render thread writes counted frames in real time, now and then one slow block longer than the
// ring, while a sender thread pumps. Whatever it hands out as audio must continue the count, except
// where it counted a dropout for a resync: frames being overwritten must never pass for audio.
TEST(FeedPumpThreadedTest, HandsOutAnUnbrokenCountApartFromCountedResyncs)
{
  constexpr double kRate = 48000.0;
  constexpr int kHostBlock = 512;
  // Half again the ring's capacity, so one write always laps the reader and forces a counted
  // resync.
  constexpr uint64_t kLongBlock = FeedFifo::kCapacity * 3 / 2;
  // A 1 ms sleep every 8192 frames stretches the long write over many sender pulls, so some land
  // in its middle.
  constexpr uint64_t kPauseEvery = 8192;
  constexpr int kLongBlocks = 3;
  // Real-time stretches around each long write let the 0.1 s buffer refill and audio flow again.
  const auto kRealTime = std::chrono::milliseconds(250);

  FeedInput input;
  input.setSampleRate(kRate);
  input.setDelaySeconds(0.1);
  input.open();

  std::atomic<bool> done{false};
  FeedPump pump;
  pump.start(input);

  int audioBlocks = 0;
  int torn = 0;
  int unexplained = 0;
  int resyncs = 0;
  int dropouts = 0;
  std::thread sender(
      [&]
      {
        bool haveLast = false;
        uint64_t lastEnd = 0;
        int lastDropouts = 0;
        const auto hand = [&](bool audio, int frames, int channels, const float* buffer)
        {
          if (!audio)
            return;
          ++audioBlocks;
          if (testing::firstBreak(buffer, frames, channels, -1.0, FeedPump::kRowStride) >= 0)
            ++torn;
          // A block that does not start at the previous block's last index + 1 breaks the count;
          // it is explained only if the dropout count rose since the last audio block.
          if (haveLast && buffer[0] != testing::indexValue(lastEnd))
          {
            if (pump.dropouts() == lastDropouts)
              ++unexplained;
            else
              ++resyncs;
          }
          haveLast = true;
          lastEnd = static_cast<uint64_t>(buffer[frames - 1]) + 1;
          lastDropouts = pump.dropouts();
        };
        const auto start = Clock::now();
        while (!done.load())
        {
          const double now = std::chrono::duration<double>(Clock::now() - start).count();
          pump.setDelay(input);
          pump.pull(now, hand);
          // Copied on every turn so the final count is readable after the join.
          dropouts = pump.dropouts();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });

  std::thread render(
      [&]
      {
        testing::IndexWriter writer(input);
        const auto blockTime = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(kHostBlock / kRate));
        const auto realTime = [&]
        {
          const auto start = Clock::now();
          auto next = start;
          while (Clock::now() - start < kRealTime)
          {
            writer.write(kHostBlock);
            // Deadlines accumulate from the start, so time spent writing does not slow the pace.
            next += blockTime;
            std::this_thread::sleep_until(next);
          }
        };
        realTime();
        for (int k = 0; k < kLongBlocks; ++k)
        {
          writer.writeRing(kLongBlock,
                           [](uint64_t i)
                           {
                             if (i % kPauseEvery == 0)
                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                           });
          realTime();
        }
      });

  // The render thread ends first; the sender keeps pulling until every write is done.
  render.join();
  done.store(true);
  sender.join();

  EXPECT_GT(audioBlocks, 20);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(unexplained, 0);
  EXPECT_GE(resyncs, 1);
  // Each long write should cost at least one dropout.
  EXPECT_GE(dropouts, kLongBlocks);
}

} // namespace
} // namespace orvane::stream
