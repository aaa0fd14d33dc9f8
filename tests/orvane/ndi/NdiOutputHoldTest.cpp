// The NDI sender's thread can be held up inside a turn (a send or a source creation that blocks)
// while the host keeps writing. The turn after such a hold comes back at the target delay, not the
// hold later: what piled up in the ring beyond the target is gone at once. The test's clock jumps
// as the turn after the hold sees it.
#include "orvane/ndi/NdiOutput.h"

#include "tests/orvane/ndi/NdiTestSupport.h"
#include "tests/orvane/stream/FeedTestWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::ndi
{
namespace
{

using testing::runtimeProbe;
using testing::TestClock;
using ::tests::waitFor;

constexpr double kRate = 48000.0;
constexpr double kDelay = 0.04;
constexpr int kBlock = 480;
constexpr double kStep = 0.01;

TEST(NdiOutputHold, TheTurnAfterAHoldComesBackAtTheTarget)
{
  ASSERT_NE(Runtime::get()->table, nullptr) << Runtime::get()->error;
  ASSERT_NE(runtimeProbe(), nullptr);
  TestClock clock;
  NdiOutput output(clock.clock());
  output.input().setSampleRate(kRate);
  output.input().setDelaySeconds(kDelay);
  stream::testing::IndexWriter writer(output.input());
  output.run("Held turns");
  ASSERT_TRUE(waitFor([&] { return output.state() == NdiOutput::kSending; })) << output.problem();
  clock.waitTurns();

  const auto backlog = [&]
  {
    const stream::FeedFifo* fifo = output.input().fifo();
    return static_cast<double>(fifo->head() - fifo->read());
  };
  const double target = std::round(kDelay * kRate);
  double now = 0.0;
  // The host writes a block and the sender takes one, every 10 ms of the sender's clock.
  const auto play = [&](double seconds, bool turning)
  {
    for (long step = 0; step < std::lround(seconds / kStep); ++step)
    {
      writer.write(kBlock);
      now += kStep;
      if (turning)
      {
        clock.set(now);
        clock.waitTurns();
      }
    }
  };
  play(1.0, true);
  ASSERT_LE(backlog(), target + 2 * kBlock) << "the steady feed";

  play(1.25, false);
  clock.set(now);
  clock.waitTurns();
  EXPECT_NEAR(backlog(), target, kBlock) << "frames buffered after the hold";
  play(0.5, true);
  EXPECT_LE(backlog(), target + 2 * kBlock) << "frames buffered after the hold";
  output.stop();
  runtimeProbe()->forget();
}

} // namespace
} // namespace orvane::ndi
