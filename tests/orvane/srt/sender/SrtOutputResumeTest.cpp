// A settings change while connected ends the stream cleanly before it starts over: the sender
// keeps the connection until the receiver has played everything out (its latency and a margin),
// and meanwhile nothing reads the capture ring. The stream must come back at the configured
// buffer all the same, not that wait later: once the receiver has the new connection, the ring
// holds the target again instead of the second it piled up.
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/SenderFixture.h"
#include "tests/orvane/srt/sender/SenderSettings.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace orvane::srt::test
{
namespace
{

constexpr double kRate = 48000.0;
constexpr double kBufferSeconds = 0.04;
constexpr int kLatencyMs = 1000;
// Far below the second or so that the clean end leaves in the ring, and far above what a loaded
// machine adds to the target between the sender's turns.
constexpr double kBacklogMargin = 0.3;

class SrtOutputResume : public SenderFixture
{
protected:
  double backlogSeconds() const
  {
    const stream::FeedFifo* fifo = out.input().fifo();
    return fifo == nullptr ? 0.0 : static_cast<double>(fifo->head() - fifo->read()) / kRate;
  }
  bool backlogAtTarget()
  {
    return waitFor([&] { return backlogSeconds() < kBufferSeconds + kBacklogMargin; });
  }
};

TEST_F(SrtOutputResume, ALatencyChangeWhileConnectedComesBackAtTheBuffer)
{
  PeerOptions options;
  options.latencyMs = kLatencyMs;
  ListeningReceiver receiver(0, options);
  ASSERT_TRUE(receiver.bound());
  out.input().setDelaySeconds(kBufferSeconds);
  feeder = std::make_unique<Feeder>(out.input(), kRate);
  Settings settings =
      settingsFor(Settings::kModeCaller, Settings::kCodecPcm, receiver.port(), kLatencyMs);
  out.run(settings);
  ASSERT_TRUE(receiver.accept());
  ASSERT_EQ(receiver.firstMessage().size(), 1316u);
  ASSERT_TRUE(backlogAtTarget()) << backlogSeconds() << " s buffered before the change";

  settings.latency = kLatencyMs + 200;
  out.run(settings);
  // The old connection plays out and ends; the sender then calls again.
  ASSERT_TRUE(waitFor([&] { return receiver.message().empty(); }))
      << "the old connection never ended";
  receiver.hangUp();
  ASSERT_TRUE(receiver.accept()) << "the sender did not call again";
  ASSERT_EQ(receiver.firstMessage().size(), 1316u);
  EXPECT_TRUE(backlogAtTarget()) << backlogSeconds() << " s buffered after the change";
  EXPECT_EQ(out.state(), SrtOutput::kStateConnected);
}

} // namespace
} // namespace orvane::srt::test
