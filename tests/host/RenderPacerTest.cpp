#include "host/RenderPacer.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace orvane::host
{
namespace
{

using Clock = RenderPacer::Clock;
using std::chrono::nanoseconds;

TEST(RenderPacerTest, BlocksAreDueAtTheirFramesLengthFromTheStartWithoutDrift)
{
  constexpr uint64_t kSecondsPerYear = 365ull * 24 * 3600;
  const struct
  {
    uint32_t rate;
    uint64_t frames;
    int64_t nanos;
  } cases[] = {
      {48000, 0, 0},
      {48000, 512, 10666666}, // 10.666... ms, rounded down
      {44100, 512, 11609977},
      {48000, 48000, 1000000000},
      // A year of 44.1 kHz blocks lands on the year exactly: nothing builds up block by block.
      {44100, 44100 * kSecondsPerYear, int64_t(kSecondsPerYear) * 1000000000},
      {44100, 44100 * kSecondsPerYear + 441, int64_t(kSecondsPerYear) * 1000000000 + 10000000},
      {768000, 768000ull * 1000000 + 1, 1000000000000000 + 1302},
      {0, 512, 0}, // no rate: nothing to wait for
  };
  const Clock::time_point start = Clock::now();
  for (const auto& c : cases)
    EXPECT_EQ(RenderPacer::due(start, c.frames, c.rate) - start, nanoseconds(c.nanos))
        << c.rate << " Hz, " << c.frames << " frames";
}

TEST(RenderPacerTest, SleepsUntilTheDeadline)
{
  RenderPacer pacer;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(20);
  EXPECT_TRUE(pacer.sleepUntil(deadline));
  EXPECT_GE(Clock::now(), deadline);
  EXPECT_TRUE(pacer.sleepUntil(Clock::now() - std::chrono::seconds(1))); // already due
}

TEST(RenderPacerTest, AStopEndsASleepAnHourLongAndEveryLaterOne)
{
  // Shared with the sleeper, which is let go rather than waited for should the stop not wake
  // it: the test then fails instead of sleeping out the hour.
  struct Shared
  {
    RenderPacer pacer;
    std::atomic<bool> sleeping{false};
    std::promise<bool> woke;
  };
  const auto shared = std::make_shared<Shared>();
  std::future<bool> woke = shared->woke.get_future();
  std::thread sleeper(
      [shared]
      {
        shared->sleeping = true;
        shared->woke.set_value(shared->pacer.sleepUntil(Clock::now() + std::chrono::hours(1)));
      });
  RenderPacer& pacer = shared->pacer;
  const bool started = tests::waitFor([&] { return shared->sleeping.load(); });
  pacer.stop();
  if (!started || woke.wait_for(tests::kLoadedMachineWait) != std::future_status::ready)
  {
    sleeper.detach();
    FAIL() << (started ? "the stop did not wake the sleeper" : "the sleeper did not start");
  }
  sleeper.join();
  EXPECT_FALSE(woke.get());
  EXPECT_TRUE(pacer.stopRequested());
  EXPECT_FALSE(pacer.sleepUntil(Clock::now() + std::chrono::hours(1)));
}

} // namespace
} // namespace orvane::host
