// The idle driver: which senders run after a tick, the feed name each instance claims, and what
// reaches the SRT sender from the parameters and the stored SRT texts.
#include "orvane/Orvane.h"
#include "orvane/stream/FeedNames.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/ITextControl.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <gtest/gtest.h>
#include <mutex>
#include <system_error>
#include <vector>

namespace
{

using orvane::srt::SrtOutput;
using namespace std::chrono_literals;

class TestOrvane : public Orvane
{
public:
  TestOrvane()
      : Orvane(iplug::InstanceInfo{})
  {
  }
  using iplug::IPlugProcessor::SetChannelConnections;
  using iplug::IPlugProcessor::SetSampleRate;

  void set(int param, double value) { GetParam(param)->Set(value); }
  std::string displayText(int param, double value)
  {
    WDL_String text;
    GetParam(param)->GetDisplay(value, false, text);
    return text.Get();
  }
};

// Records what the SRT sender asks the resolver, and knows no name.
struct Lookups
{
  std::mutex mutex;
  std::vector<std::string> asked;

  SrtOutput::Resolver resolver()
  {
    return [this](const std::string& host, int port, sockaddr_storage&, socklen_t&)
    {
      const std::lock_guard lock(mutex);
      asked.push_back(host + ":" + std::to_string(port));
      return false;
    };
  }
  std::vector<std::string> taken()
  {
    const std::lock_guard lock(mutex);
    return asked;
  }
};

// The host's idle timer for a while: `ticks` ticks 20 ms apart.
void tick(TestOrvane& plug, int ticks)
{
  for (int i = 0; i < ticks; ++i)
  {
    plug.OnIdle();
    std::this_thread::sleep_for(20ms);
  }
}

TEST(OnIdle, DefaultsRunNdiOnlyAndInstancesGetTheirOwnNames)
{
  auto& names = orvane::stream::FeedNames::process();
  TestOrvane first;
  TestOrvane second;
  first.OnIdle();
  second.OnIdle();
  EXPECT_TRUE(first.ndiOutput().running());
  EXPECT_FALSE(first.srtOutput().running());
  EXPECT_EQ(names.claim(&first, "Orvane"), "Orvane");
  EXPECT_EQ(names.claim(&second, "Orvane"), "Orvane 2");
  first.OnIdle();
  EXPECT_TRUE(first.ndiNameShared());
  EXPECT_TRUE(second.ndiNameShared());
}

TEST(OnIdle, BypassStopsBothSendersAndReleasesTheNameUntilItIsOffAgain)
{
  auto& names = orvane::stream::FeedNames::process();
  TestOrvane plug;
  plug.srtOutput().setResolver(Lookups{}.resolver());
  plug.set(Orvane::kParamSrt, 1.0);
  plug.set(Orvane::kParamSrtMode, 1.0);
  plug.set(Orvane::kParamSrtPort, orvane::srt::test::freeUdpPort());
  plug.OnIdle();
  ASSERT_TRUE(plug.ndiOutput().running());
  ASSERT_TRUE(plug.srtOutput().running());

  plug.set(Orvane::kParamBypass, 1.0);
  plug.OnIdle();
  EXPECT_FALSE(plug.ndiOutput().running());
  EXPECT_FALSE(plug.srtOutput().running());
  EXPECT_EQ(plug.srtOutput().state(), SrtOutput::kStateStopped);
  EXPECT_FALSE(plug.ndiNameShared());
  int other = 0;
  EXPECT_EQ(names.claim(&other, "Orvane"), "Orvane") << "the bypassed instance holds no name";

  plug.set(Orvane::kParamBypass, 0.0);
  plug.OnIdle();
  EXPECT_TRUE(plug.ndiOutput().running());
  EXPECT_TRUE(plug.srtOutput().running());
  EXPECT_TRUE(plug.ndiNameShared());
  EXPECT_EQ(names.claim(&plug, "Orvane"), "Orvane 2");
  names.release(&other);
}

TEST(OnIdle, SrtSettingsComeFromTheParametersAndOnlyTheHostOfTheStoredText)
{
  TestOrvane plug;
  Lookups lookups;
  plug.srtOutput().setResolver(lookups.resolver());
  plug.SetSampleRate(44100.0);
  plug.set(Orvane::kParamSrt, 1.0);
  plug.set(Orvane::kParamSrtPort, 9123.0);
  plug.set(Orvane::kParamSrtBuffer, 120.0);
  plug.setSrtText({"srt://studio.invalid:1234?latency=120&streamid=x", "", ""});
  plug.OnIdle();
  ASSERT_TRUE(orvane::srt::test::waitFor([&] { return !lookups.taken().empty(); }));
  EXPECT_EQ(lookups.taken().front(), "studio.invalid:9123");
  EXPECT_TRUE(orvane::srt::test::waitFor(
      [&] { return plug.srtOutput().problem() == "Cannot find studio.invalid."; }));
  EXPECT_EQ(plug.srtInput().sampleRate(), 44100.0);
  EXPECT_DOUBLE_EQ(plug.srtInput().delaySeconds(), 0.12);
  plug.set(Orvane::kParamSrt, 0.0);
  plug.OnIdle();
  EXPECT_FALSE(plug.srtOutput().running());
}

// The host field stores its text decoded once; the idle driver decodes it again, so a stored
// "%00" becomes a NUL there. It must not reach the resolver, where it would cut the name short.
TEST(OnIdle, StoredHostThatDecodesToAControlByteNeverReachesTheResolver)
{
  for (const std::string stored : {"127.0.0.1%00.studio.invalid", "studio%0a", "studio%7f"})
  {
    SCOPED_TRACE(stored);
    TestOrvane plug;
    Lookups lookups;
    plug.srtOutput().setResolver(lookups.resolver());
    plug.set(Orvane::kParamSrt, 1.0);
    plug.setSrtText({stored, "", ""});
    plug.OnIdle();
    EXPECT_TRUE(orvane::srt::test::waitFor(
        [&] { return plug.srtOutput().state() == SrtOutput::kStateBadSettings; }));
    EXPECT_EQ(plug.srtOutput().problem(), "The host name holds a control character.");
    // An empty host is the next settings' own state: once the sender shows it, it has ended the
    // turn in which it refused the stored host and taken another.
    plug.setSrtText({"", "", ""});
    plug.OnIdle();
    ASSERT_TRUE(orvane::srt::test::waitFor(
        [&] { return plug.srtOutput().state() == SrtOutput::kStateNoHost; }));
    EXPECT_TRUE(lookups.taken().empty());
  }
}

TEST(OnIdle, ListenerStreamsToAReceiverAndAChangedBufferKeepsIt)
{
  TestOrvane plug;
  const int port = orvane::srt::test::freeUdpPort();
  plug.set(Orvane::kParamSrt, 1.0);
  plug.set(Orvane::kParamSrtMode, 1.0);
  plug.set(Orvane::kParamSrtCodec, 1.0);
  plug.set(Orvane::kParamSrtPort, port);
  plug.set(Orvane::kParamSrtLatency, 20.0);
  plug.setSrtText({"", "feed/1", "correct horse battery"});
  plug.OnIdle();
  orvane::srt::test::Feeder feeder(plug.srtInput());
  ASSERT_TRUE(orvane::srt::test::waitFor(
      [&] { return plug.srtOutput().state() == SrtOutput::kStateListening; }));
  orvane::srt::test::Receiver receiver;
  ASSERT_EQ(receiver.call(port, {"correct horse battery", "feed/1", 20}), 0);
  ASSERT_TRUE(orvane::srt::test::waitFor(
      [&] { return plug.srtOutput().state() == SrtOutput::kStateConnected; }));
  EXPECT_EQ(receiver.message().size(), 1316u);

  plug.set(Orvane::kParamSrtBuffer, 200.0);
  tick(plug, 5);
  EXPECT_EQ(plug.srtOutput().state(), SrtOutput::kStateConnected);
  EXPECT_EQ(receiver.message().size(), 1316u);
  plug.srtOutput().stop();
}

// Switching SRT off after its thread could not start leaves the sender stopped without a problem.
TEST(OnIdle, SrtSwitchedOffAfterAFailedThreadStartShowsStopped)
{
  TestOrvane plug;
  plug.srtOutput().setThreadStarter(
      [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  plug.set(Orvane::kParamSrt, 1.0);
  plug.OnIdle();
  ASSERT_EQ(plug.srtOutput().state(), SrtOutput::kStateFailed);
  plug.set(Orvane::kParamSrt, 0.0);
  plug.OnIdle();
  EXPECT_EQ(plug.srtOutput().state(), SrtOutput::kStateStopped);
  EXPECT_EQ(plug.srtOutput().problem(), "");
}

// A host with a mono track sets its layout before it renders: both senders start with one
// channel, so the first block restarts nothing and a receiver that connected before it keeps its
// stream.
TEST(OnIdle, MonoLayoutReachesTheSendersBeforeTheFirstBlock)
{
  TestOrvane plug;
  plug.SetChannelConnections(iplug::kInput, 1);
  const int port = orvane::srt::test::freeUdpPort();
  plug.set(Orvane::kParamSrt, 1.0);
  plug.set(Orvane::kParamSrtMode, 1.0);
  plug.set(Orvane::kParamSrtPort, port);
  plug.set(Orvane::kParamSrtLatency, 20.0);
  plug.OnIdle();
  EXPECT_EQ(plug.ndiInput().channels(), 1);
  EXPECT_EQ(plug.srtInput().channels(), 1);
  EXPECT_EQ(plug.displayText(Orvane::kParamSrtBitrate, 0.0), "auto 96 kbps");

  ASSERT_TRUE(orvane::srt::test::waitFor(
      [&] { return plug.srtOutput().state() == SrtOutput::kStateListening; }));
  orvane::srt::test::Receiver receiver;
  ASSERT_EQ(receiver.call(port, {"", "", 20}), 0);
  ASSERT_TRUE(orvane::srt::test::waitFor(
      [&] { return plug.srtOutput().state() == SrtOutput::kStateConnected; }));
  {
    orvane::srt::test::Feeder feeder(plug.srtInput(), 48000.0, 1);
    tick(plug, 10);
    EXPECT_EQ(plug.srtOutput().state(), SrtOutput::kStateConnected);
    EXPECT_EQ(receiver.message().size(), 1316u);
  }
  plug.srtOutput().stop();
}

// The header's status text reaches its tagged control once one exists, and a control showing the
// text is not written again; the title keeps the layout's text while the host names no track.
TEST(OnIdle, StatusTextReachesTheTaggedControlOfAnOpenEditor)
{
  using iplug::igraphics::IRECT;
  using iplug::igraphics::ITextControl;
  TestOrvane plug;
  plug.set(Orvane::kParamNdi, 0.0);
  plug.OnIdle();
  auto* g = static_cast<iplug::igraphics::IGraphics*>(plug.OpenWindow(nullptr));
  ASSERT_NE(g, nullptr);
  g->RemoveAllControls();
  auto* title = new ITextControl(IRECT(0, 0, 100, 20), "ORVANE");
  g->AttachControl(title, Orvane::kTitleTag);
  plug.OnIdle();
  EXPECT_STREQ(title->GetStr(), "ORVANE");

  auto* status = new ITextControl(IRECT(0, 20, 100, 40));
  g->AttachControl(status, Orvane::kStatusTag);
  plug.OnIdle();
  EXPECT_EQ(std::string(status->GetStr()),
            std::string("Orvane ") + orvane::kVersion + " \u00b7 0 samples latency");
  status->SetStr("changed elsewhere");
  plug.OnIdle();
  EXPECT_STREQ(status->GetStr(), "changed elsewhere") << "the same text is not sent again";
  plug.CloseWindow();
}

} // namespace
