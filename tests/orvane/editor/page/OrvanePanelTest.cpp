// The stream panel's getters on a real plug-in instance whose senders run against loopback peers
// and the stand-in NDI runtime: the status lines in every state, the feed-name panel, the notes,
// the meters, the shades and the dropout reset.
#include "orvane/Orvane.h"
#include "orvane/srt/Chain.h"
#include "orvane/stream/FeedPump.h"
#include "tests/orvane/editor/RecordedOrvane.h"
#include "tests/orvane/ndi/NdiTestSupport.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using orvane::srt::SrtOutput;
using orvane::srt::test::waitFor;
using stream_panel::StateLine;
using namespace std::chrono_literals;

constexpr auto kLimit = ::tests::kLoadedMachineWait;

std::string describe(const StateLine& line)
{
  return std::to_string(line.kind) + " '" + line.text + "' '" + line.detail + "'";
}

// A resolver that holds every lookup until it is opened, so that the caller stays calling.
class HeldResolver
{
public:
  ~HeldResolver() { open(); }

  SrtOutput::Resolver resolver()
  {
    return [this](const std::string&, int, sockaddr_storage&, socklen_t&)
    {
      std::unique_lock lock(mMutex);
      mOpened.wait(lock, [this] { return mOpen; });
      return false;
    };
  }
  void open()
  {
    {
      const std::lock_guard lock(mMutex);
      mOpen = true;
    }
    mOpened.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mOpened;
  bool mOpen = false;
};

// Looks every name up as 127.0.0.1. The line names the receiver as the host field does.
bool loopbackResolver(const std::string&, int port, sockaddr_storage& address, socklen_t& length)
{
  const sockaddr_in a = orvane::srt::test::loopback(port);
  std::memcpy(&address, &a, sizeof a);
  length = sizeof a;
  return true;
}

class OrvanePanel : public ::testing::Test
{
protected:
  ~OrvanePanel() override
  {
    held.open();
    plug.srtOutput().stop();
  }

  void set(int param, double value) { plug.GetParam(param)->Set(value); }
  // The SRT sender runs with these settings until its state is `state`.
  void runSrtUntil(int state)
  {
    set(Orvane::kParamNdi, 0.0);
    set(Orvane::kParamSrt, 1.0);
    plug.OnIdle();
    ASSERT_TRUE(waitFor([&] { return plug.srtOutput().state() == state; }, kLimit))
        << "state " << plug.srtOutput().state() << ", problem " << plug.srtOutput().problem();
  }
  void runNdiUntil(int state)
  {
    plug.OnIdle();
    ASSERT_TRUE(waitFor([&] { return plug.ndiOutput().state() == state; }, kLimit))
        << "state " << plug.ndiOutput().state() << ", problem " << plug.ndiOutput().problem();
  }

  orvane::test::RecordedOrvane plug;
  HeldResolver held;
};

// Bypass wins over every switch and state; an output that is off says so; an output that is on
// and has not started yet is starting. Only one shade shows at a time.
TEST_F(OrvanePanel, BypassAndSwitchesDecideTheLinesAndTheShades)
{
  const struct
  {
    bool bypass, ndi, srt;
    std::string ndiLine, srtLine;
    bool ndiShaded, srtShaded, cardShaded;
  } cases[] = {
      {true, true, true, "0 'Off' 'Orvane is bypassed'", "0 'Off' 'Orvane is bypassed'", false,
       false, true},
      {true, false, false, "0 'Off' 'Orvane is bypassed'", "0 'Off' 'Orvane is bypassed'", false,
       false, true},
      {false, false, false, "0 'Off' ''", "0 'Off' ''", true, true, false},
      {false, true, false, "2 'Starting' ''", "0 'Off' ''", false, true, false},
      {false, false, true, "0 'Off' ''", "2 'Starting' ''", true, false, false},
      {false, true, true, "2 'Starting' ''", "2 'Starting' ''", false, false, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.bypass) + std::to_string(c.ndi) + std::to_string(c.srt));
    set(Orvane::kParamBypass, c.bypass);
    set(Orvane::kParamNdi, c.ndi);
    set(Orvane::kParamSrt, c.srt);
    EXPECT_EQ(describe(plug.ndiStateLine()), c.ndiLine);
    EXPECT_EQ(describe(plug.srtStateLine()), c.srtLine);
    EXPECT_EQ(plug.ndiShaded(), c.ndiShaded);
    EXPECT_EQ(plug.srtShaded(), c.srtShaded);
    EXPECT_EQ(plug.cardShaded(), c.cardShaded);
  }
}

TEST_F(OrvanePanel, CallerWithoutAHostAsksForOne)
{
  runSrtUntil(SrtOutput::kStateNoHost);
  EXPECT_EQ(describe(plug.srtStateLine()), "0 'Type the receiver's host to call' ''");
}

// The line names the host the sender calls, never the rest of an address kept in the field.
TEST_F(OrvanePanel, CallingShowsTheHostAndPortButNoPassphrase)
{
  plug.srtOutput().setResolver(held.resolver());
  set(Orvane::kParamSrtPort, 9001);
  plug.setSrtText({"srt://studio.invalid:1234?streamid=a&passphrase=abcdefghijk", "", ""});
  runSrtUntil(SrtOutput::kStateCalling);
  EXPECT_EQ(describe(plug.srtStateLine()), "2 'Calling studio.invalid:9001' ''");

  for (const std::string host : {"srt://studio.invalid?passphrase=abcdefghijk",
                                 "studio.invalid:7000?passphrase=abcdefghijk"})
  {
    SCOPED_TRACE(host);
    plug.setSrtText({host, "", ""});
    const StateLine line = plug.srtStateLine();
    EXPECT_EQ(line.text.find("abcdefghijk"), std::string::npos) << line.text;
    EXPECT_TRUE(line.text.starts_with("Calling studio.invalid")) << line.text;
  }

  // An IPv6 address stands in brackets, so that its colons do not run into the port's.
  for (const std::string host : {"2001:db8::7", "[2001:db8::7]:7000", "srt://[2001:db8::7]"})
  {
    SCOPED_TRACE(host);
    plug.setSrtText({host, "", ""});
    EXPECT_EQ(describe(plug.srtStateLine()), "2 'Calling [2001:db8::7]:9001' ''");
  }
}

TEST_F(OrvanePanel, AHostThatCannotBeFoundIsTriedAgain)
{
  plug.srtOutput().setResolver([](const std::string&, int, sockaddr_storage&, socklen_t&)
                               { return false; });
  plug.setSrtText({"srt://studio.invalid?passphrase=abcdefghijk", "", ""});
  runSrtUntil(SrtOutput::kStateFailed);
  EXPECT_EQ(describe(plug.srtStateLine()), "3 'Cannot find studio.invalid.' 'trying again'");
}

TEST_F(OrvanePanel, BadSettingsShowTheProblemAlone)
{
  plug.setSrtText({"studio.invalid", "", "short"});
  runSrtUntil(SrtOutput::kStateBadSettings);
  EXPECT_EQ(describe(plug.srtStateLine()),
            "3 'The passphrase must be 10 to 79 characters long.' ''");
}

TEST_F(OrvanePanel, ListenerWaitsAndThenSendsToTheReceiverThatCalledIn)
{
  const int port = orvane::srt::test::freeUdpPort();
  set(Orvane::kParamSrtMode, 1);
  set(Orvane::kParamSrtPort, port);
  runSrtUntil(SrtOutput::kStateListening);
  EXPECT_EQ(describe(plug.srtStateLine()),
            "2 'Waiting for a receiver' 'on port " + std::to_string(port) + "'");

  orvane::srt::test::Feeder feeder(plug.srtInput());
  orvane::srt::test::Receiver receiver;
  ASSERT_EQ(receiver.call(port), 0);
  ASSERT_TRUE(
      waitFor([&] { return plug.srtOutput().state() == SrtOutput::kStateConnected; }, kLimit));
  sockaddr_in local{};
  int length = sizeof local;
  ASSERT_EQ(srt_getsockname(receiver.socket(), reinterpret_cast<sockaddr*>(&local), &length), 0);
  EXPECT_EQ(describe(plug.srtStateLine()),
            "1 'Sending to 127.0.0.1:" + std::to_string(ntohs(local.sin_port)) +
                "' 'it called in'");

  receiver.hangUp();
  EXPECT_TRUE(
      waitFor([&] { return plug.srtStateLine().text == "Waiting for a receiver"; }, kLimit));
}

TEST_F(OrvanePanel, CallerSendsToTheListenerItCalled)
{
  // A receiver on a port it holds: another port when the one chosen was taken meanwhile.
  int port = 0;
  std::unique_ptr<orvane::srt::test::ListeningReceiver> receiver;
  for (int attempt = 0; attempt < 20 && !(receiver && receiver->bound()); ++attempt)
  {
    port = orvane::srt::test::freeUdpPort();
    receiver = std::make_unique<orvane::srt::test::ListeningReceiver>(port);
  }
  ASSERT_TRUE(receiver->bound());
  plug.srtOutput().setResolver(loopbackResolver);
  set(Orvane::kParamSrtPort, port);
  plug.setSrtText({"receiver.invalid", "", ""});
  orvane::srt::test::Feeder feeder(plug.srtInput());
  set(Orvane::kParamNdi, 0.0);
  set(Orvane::kParamSrt, 1.0);
  plug.OnIdle();
  const std::string sending = "1 'Sending to receiver.invalid:" + std::to_string(port) + "' ''";
  ASSERT_TRUE(waitFor([&] { return describe(plug.srtStateLine()) == sending; }, 30000ms))
      << describe(plug.srtStateLine()) << ", problem " << plug.srtOutput().problem();

  // Switched to listener: until the sender takes the change up, the line still shows the
  // receiver it called, never worded as one that called in.
  set(Orvane::kParamSrtMode, 1);
  EXPECT_EQ(describe(plug.srtStateLine()), sending);
}

TEST_F(OrvanePanel, NdiSendingCountsItsReceivers)
{
  runNdiUntil(orvane::ndi::NdiOutput::kSending);
  const std::string name = plug.ndiOutput().name();
  ASSERT_EQ(name, "Orvane");
  const struct
  {
    int receivers;
    std::string line;
  } cases[] = {
      {0, "1 'Sending' 'no receivers yet'"},
      {1, "1 'Sending' '1 receiver'"},
      {7, "1 'Sending' '7 receivers'"},
  };
  for (const auto& c : cases)
  {
    orvane::ndi::testing::runtimeProbe()->setReceivers(name.c_str(), c.receivers);
    EXPECT_TRUE(waitFor([&] { return describe(plug.ndiStateLine()) == c.line; }, kLimit))
        << describe(plug.ndiStateLine());
  }

  const stream_panel::FeedName feed = plug.ndiFeedName();
  EXPECT_EQ(feed.name, plug.ndiOutput().sourceName());
  orvane::ndi::testing::expectSourceName(feed.name, "Orvane");
  EXPECT_EQ(feed.note, "The host gives no track name, so the feed is called Orvane.");
  EXPECT_EQ(feed.warning, "");
  EXPECT_FALSE(feed.problem);
}

TEST_F(OrvanePanel, NdiSourceThatCannotBeMadeIsTriedAgain)
{
  const orvane::ndi::testing::ScopedEnv fail("NDI_RUNTIME_FAIL", "create");
  runNdiUntil(orvane::ndi::NdiOutput::kCreateFailed);
  EXPECT_EQ(describe(plug.ndiStateLine()), "3 'No NDI source' 'trying again'");
  const stream_panel::FeedName feed = plug.ndiFeedName();
  EXPECT_EQ(feed.name, "Orvane"); // no source yet: the requested name
  EXPECT_EQ(feed.note, orvane::ndi::NdiOutput::kCreateFailedText);
  EXPECT_TRUE(feed.problem);
  set(Orvane::kParamNdi, 0.0);
  plug.OnIdle(); // the sender stops before the fault is lifted
}

TEST_F(OrvanePanel, FeedNameWarnsOfANameTakenElsewhere)
{
  orvane::ndi::testing::OtherSource other("Orvane");
  runNdiUntil(orvane::ndi::NdiOutput::kSending);
  ASSERT_TRUE(plug.ndiOutput().numbered());
  const stream_panel::FeedName feed = plug.ndiFeedName();
  orvane::ndi::testing::expectSourceName(feed.name, "Orvane 2");
  EXPECT_EQ(feed.warning, "Another program on this computer already sends \"Orvane\", so this one "
                          "is numbered. Give the track a name of its own.");
  EXPECT_FALSE(feed.problem);
}

// Two instances in one process claim one base name: each says so, naming its own feed; the
// warning wins over the runtime's numbering.
TEST_F(OrvanePanel, FeedNameWarnsOfAnotherInstanceWithTheSameName)
{
  orvane::test::RecordedOrvane second;
  plug.OnIdle();
  second.OnIdle();
  plug.OnIdle();
  ASSERT_TRUE(plug.ndiNameShared());
  ASSERT_TRUE(second.ndiNameShared());
  const std::string tail = ". After a reopen the two can swap: give the tracks unique names.";
  EXPECT_EQ(plug.ndiFeedName().warning,
            "Another Orvane here also sends \"Orvane\". This one is \"Orvane\"" + tail);
  EXPECT_EQ(second.ndiFeedName().warning,
            "Another Orvane here also sends \"Orvane\". This one is \"Orvane 2\"" + tail);
}

TEST_F(OrvanePanel, PcmNoteFollowsTheHostRate)
{
  const std::string resampled = "PCM, 24-bit, resampled from ";
  const std::string tail = " to 48 kHz. About 2.9 Mbit/s.";
  const struct
  {
    double rate;
    std::string note;
  } cases[] = {
      {48000.0, "PCM, 24-bit, 48 kHz. About 2.9 Mbit/s."},
      {44100.0, resampled + "44.1 kHz" + tail},
      {88200.0, resampled + "88.2 kHz" + tail},
      {96000.0, resampled + "96 kHz" + tail},
      {192000.0, resampled + "192 kHz" + tail},
      {22050.5, resampled + "22.1 kHz" + tail},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {-std::numeric_limits<double>::infinity(), ""},
      {1e300, ""}, // too long for the rate's text: no note rather than a cut one
  };
  for (const auto& c : cases)
  {
    plug.SetSampleRate(c.rate);
    EXPECT_EQ(plug.pcmNote(), c.note) << c.rate;
  }
  EXPECT_EQ(Orvane::listenerNote(), "Every interface, one receiver at a time");
}

// The rate the PCM note gives is what the muxer chain sends: ten seconds of stereo PCM, from a
// 48 kHz host and resampled from a 44.1 kHz one, make that many megabits a second, to a tenth.
TEST(PcmNoteRate, IsTheRateOfTheTransportStream)
{
  class CountingSink : public orvane::srt::MessageSink
  {
  public:
    bool send(const uint8_t*, std::size_t length) override
    {
      bytes += length;
      return true;
    }
    std::size_t bytes = 0;
  };
  using orvane::srt::Chain;
  constexpr int kSeconds = 10;
  constexpr int kBlocksPerSecond = static_cast<int>(orvane::stream::FeedPump::kBlocksPerSecond);
  constexpr double kBitsPerMegabit = 1e6;
  for (const int hostRate : {48000, 44100})
  {
    orvane::srt::Settings settings;
    settings.codec = orvane::srt::Settings::kCodecPcm;
    Chain chain;
    std::string error;
    ASSERT_TRUE(chain.configure(settings, hostRate, Chain::kPcmChannels, error)) << error;
    ASSERT_TRUE(chain.restart(error)) << error;
    std::vector<float> block(Chain::kPcmChannels * Chain::kBlockStride, 0.25f);
    CountingSink sink;
    for (int i = 0; i < kSeconds * kBlocksPerSecond; ++i)
      chain.pushBlock(block.data(), hostRate / kBlocksPerSecond, true, sink);
    chain.flush(sink);
    const double mbps = double(sink.bytes) * 8 / kSeconds / kBitsPerMegabit;
    EXPECT_NEAR(mbps, Chain::kPcmStreamMbps, 0.05) << hostRate;
  }
}

// Each read takes the peaks that arrived since the previous one.
TEST_F(OrvanePanel, MetersTakeThePeaksSinceTheLastRead)
{
  set(Orvane::kParamSrt, 1.0);
  set(Orvane::kParamSrtMode, 1);
  set(Orvane::kParamSrtPort, orvane::srt::test::freeUdpPort());
  plug.OnIdle();
  std::vector<double> left(64, 0.0);
  std::vector<double> right(64, 0.0);
  left[10] = -0.5;
  right[20] = 0.25;
  const double* block[] = {left.data(), right.data()};
  using Meter = stream_panel::FeedMeterControl::Peaks (Orvane::*)();
  for (const auto& [input, meter] :
       {std::pair<orvane::stream::FeedInput*, Meter>{&plug.ndiInput(), &Orvane::ndiMeter},
        std::pair<orvane::stream::FeedInput*, Meter>{&plug.srtInput(), &Orvane::srtMeter}})
  {
    input->push(block, 2, 64, 1.0f);
    const auto first = (plug.*meter)();
    EXPECT_FLOAT_EQ(first.first[0], 0.5f);
    EXPECT_FLOAT_EQ(first.first[1], 0.25f);
    EXPECT_EQ(first.second, 2);
    const auto second = (plug.*meter)();
    EXPECT_EQ(second.first[0], 0.f);
    EXPECT_EQ(second.first[1], 0.f);
    input->push(block, 1, 64, 1.0f);
    const auto mono = (plug.*meter)();
    EXPECT_FLOAT_EQ(mono.first[0], 0.5f);
    EXPECT_EQ(mono.second, 1);
  }
}

// The counter shows 0 at once; the sender zeroes its own count too, so the next dropout counts
// from 0 again.
TEST_F(OrvanePanel, DropoutResetHoldsUntilTheNextDropout)
{
  runNdiUntil(orvane::ndi::NdiOutput::kSending);
  const int frames = int(orvane::stream::FeedFifo::kCapacity) + 48000;
  std::vector<double> silence(size_t(frames), 0.0);
  const double* block[] = {silence.data(), silence.data()};
  plug.ndiInput().push(block, 2, frames, 1.0f);
  ASSERT_TRUE(waitFor([&] { return plug.ndiDropouts() == 1; }, kLimit)) << plug.ndiDropouts();
  plug.resetNdiDropouts();
  EXPECT_EQ(plug.ndiDropouts(), 0u);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(plug.ndiDropouts(), 0u);
  plug.ndiInput().push(block, 2, frames, 1.0f);
  ASSERT_TRUE(waitFor([&] { return plug.ndiDropouts() > 0; }, kLimit));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(plug.ndiDropouts(), 1u);

  plug.resetSrtDropouts();
  EXPECT_EQ(plug.srtDropouts(), 0u);
}

} // namespace
