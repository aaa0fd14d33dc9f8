// The SRT sender against libsrt peers in this process, on loopback: settings checks, the
// resolver seam, caller and listener handling, admission, encryption, restarts and recovery.
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <srt/access_control.h>
#include <system_error>

namespace orvane::srt::test
{
namespace
{

const std::string kPassphrase = "correct horse battery";

Settings listenerSettings(int port)
{
  Settings s;
  s.mode = Settings::kModeListener;
  s.codec = Settings::kCodecPcm;
  s.port = port;
  s.latency = 20;
  return s;
}

Settings callerSettings(const std::string& host, int port)
{
  Settings s = listenerSettings(port);
  s.mode = Settings::kModeCaller;
  s.host = host;
  return s;
}

class SrtOutputTest : public ::testing::Test
{
protected:
  void SetUp() override { feeder = std::make_unique<Feeder>(out.input()); }
  void TearDown() override
  {
    out.stop();
    feeder.reset();
  }

  bool waitState(int state)
  {
    return waitFor([&] { return out.state() == state; });
  }
  // Starts the sender listening on a port of its own and returns the port.
  int listen(const Settings& s)
  {
    const int port = listenOnFreePort(out, s);
    EXPECT_NE(port, 0) << out.problem();
    return port;
  }
  // The texts the editor shows; a passphrase must never be among them.
  void expectNoSecretShown(const std::string& secret)
  {
    EXPECT_EQ(out.problem().find(secret), std::string::npos) << out.problem();
    EXPECT_EQ(out.peer().find(secret), std::string::npos) << out.peer();
  }

  TurnClock turns; // the sender's clock: goes before the sender
  SrtOutput out{turns.clock()};
  std::unique_ptr<Feeder> feeder;
};

// Bad settings stop all network work and show the first failing check's text; settings that
// pass reach the network (here the resolver seam, which knows no name).
TEST(SrtOutputSettings, ChecksRunInOrderAndOnlyValidSettingsReachTheNetwork)
{
  const std::string phrase = "The passphrase must be 10 to 79 characters long.";
  const std::string port = "The port must be 1 to 65535.";
  const std::string control = "The host name holds a control character.";
  const std::string id = "The stream id must be at most 512 bytes.";
  struct Case
  {
    int mode;
    std::string host;
    int port;
    std::string passphrase;
    int state;
    std::string problem;
    std::string streamId = "";
  };
  std::string euros; // 255 characters, 765 bytes
  for (int i = 0; i < 255; ++i)
    euros += "\xe2\x82\xac";
  const int caller = Settings::kModeCaller;
  const int listener = Settings::kModeListener;
  const Case cases[] = {
      {caller, "", 9000, "", SrtOutput::kStateNoHost, ""},
      {caller, "", 0, "short", SrtOutput::kStateNoHost, ""},
      {caller, "studio", 9000, std::string(9, 'p'), SrtOutput::kStateBadSettings, phrase},
      {caller, "studio", 9000, std::string(80, 'p'), SrtOutput::kStateBadSettings, phrase},
      {caller, "studio", 0, "short", SrtOutput::kStateBadSettings, phrase},
      {caller, "studio", 0, "", SrtOutput::kStateBadSettings, port},
      {listener, "", 65536, "", SrtOutput::kStateBadSettings, port},
      {caller, std::string("127.0.0.1\0.evil", 15), 9000, "", SrtOutput::kStateBadSettings,
       control},
      {caller, "studio\r\n", 9000, "", SrtOutput::kStateBadSettings, control},
      {caller, "studio\x7f", 9000, "", SrtOutput::kStateBadSettings, control},
      {caller, "studio", 9000, std::string(10, 'p'), SrtOutput::kStateFailed,
       "Cannot find studio."},
      {caller, "studio", 65535, std::string(79, 'p'), SrtOutput::kStateFailed,
       "Cannot find studio."},
      {caller,
       "st\xc3\xbc"
       "dio",
       1, "", SrtOutput::kStateFailed,
       "Cannot find st\xc3\xbc"
       "dio."},
      {caller, "studio", 9000, "", SrtOutput::kStateBadSettings, id, euros},
      {listener, "", 9000, "", SrtOutput::kStateBadSettings, id, std::string(513, 'i')},
      {caller, "studio", 9000, "short", SrtOutput::kStateBadSettings, phrase, euros},
      {listener, "", 0, "", SrtOutput::kStateBadSettings, port, euros},
      {caller, "studio\r\n", 9000, "", SrtOutput::kStateBadSettings, id, euros},
      {caller, "studio", 9000, "", SrtOutput::kStateFailed, "Cannot find studio.",
       std::string(512, 'i')},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.problem + " / port " + std::to_string(c.port));
    TurnClock turns;
    SrtOutput out(turns.clock());
    std::atomic<int> lookups{0};
    out.setResolver([&](const std::string&, int, sockaddr_storage&, socklen_t&)
                    { return ++lookups, false; });
    Settings s;
    s.mode = c.mode;
    s.host = c.host;
    s.port = c.port;
    s.passphrase = c.passphrase;
    s.streamId = c.streamId;
    out.run(s);
    EXPECT_TRUE(waitFor([&] { return out.state() == c.state && out.problem() == c.problem; }))
        << out.state() << " " << out.problem();
    ASSERT_TRUE(turns.turnPassed());
    EXPECT_EQ(out.state(), c.state) << "the state held for the next turn";
    EXPECT_EQ(lookups.load() > 0, c.state == SrtOutput::kStateFailed);
    if (!c.passphrase.empty())
    {
      EXPECT_EQ(out.problem().find(c.passphrase), std::string::npos);
    }
    out.stop();
    EXPECT_EQ(out.state(), SrtOutput::kStateStopped);
    EXPECT_EQ(out.problem(), c.problem) << "stop keeps the problem text";
  }
}

TEST(SrtOutputSettings, ThreadThatCannotStartLeavesAProblemStateAndIsTriedAgainLater)
{
  TurnClock time;
  time.set(0.0);
  SrtOutput out(time.clock());
  int starts = 0;
  bool fail = true;
  out.setThreadStarter(
      [&](std::function<void()> body)
      {
        ++starts;
        if (fail)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
      });
  const Settings s = listenerSettings(freeUdpPort());
  EXPECT_NO_THROW(out.run(s));
  EXPECT_FALSE(out.running());
  EXPECT_FALSE(out.input().isOpen());
  EXPECT_EQ(out.state(), SrtOutput::kStateFailed);
  EXPECT_EQ(out.problem().rfind("The sender thread could not start (", 0), 0u) << out.problem();
  time.set(1.0);
  out.run(s);
  EXPECT_EQ(starts, 1);
  fail = false;
  time.set(2.0);
  out.run(s);
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(out.running());
  EXPECT_TRUE(
      waitFor([&] { return out.state() == SrtOutput::kStateListening && out.problem().empty(); }));
  out.stop();
}

// Stopping a sender whose thread could not start ends that state as it ends any other: state 0,
// no problem text, and the next run tries at once.
TEST(SrtOutputSettings, StopAfterAFailedThreadStartEndsItsProblem)
{
  TurnClock time;
  time.set(0.0);
  SrtOutput out(time.clock());
  int starts = 0;
  out.setThreadStarter(
      [&](std::function<void()>) -> std::thread
      {
        ++starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      });
  const Settings s = listenerSettings(freeUdpPort());
  out.run(s);
  ASSERT_EQ(out.state(), SrtOutput::kStateFailed);
  out.stop();
  EXPECT_EQ(out.state(), SrtOutput::kStateStopped);
  EXPECT_EQ(out.problem(), "");
  out.run(s);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(out.state(), SrtOutput::kStateFailed);
}

TEST_F(SrtOutputTest, ListenerServesOneReceiverAtATimeEachFromAFreshStream)
{
  const int port = listen(listenerSettings(0));

  Receiver first;
  ASSERT_EQ(first.call(port), 0);
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  EXPECT_EQ(out.peer().rfind("127.0.0.1:", 0), 0u) << out.peer();
  EXPECT_EQ(out.problem(), "");
  std::vector<uint8_t> message = first.message();
  ASSERT_EQ(message.size(), 1316u);
  EXPECT_EQ(packetPid(message), 0);
  EXPECT_EQ(packetCounter(message), 0);

  Receiver second;
  EXPECT_NE(second.call(port), 0);
  EXPECT_EQ(first.message().size(), 1316u) << "the first receiver keeps its stream";

  first.hangUp();
  ASSERT_TRUE(waitState(SrtOutput::kStateListening));
  EXPECT_EQ(out.peer(), "");
  EXPECT_EQ(out.problem(), "");
  ASSERT_EQ(second.call(port), 0);
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  message = second.message();
  ASSERT_EQ(message.size(), 1316u);
  EXPECT_EQ(packetPid(message), 0);
  EXPECT_EQ(packetCounter(message), 0) << "counters start again for the next receiver";
}

TEST_F(SrtOutputTest, ListenerWithStreamIdAdmitsOnlyThatExactId)
{
  Settings s = listenerSettings(0);
  s.streamId = "studio/a";
  const int port = listen(s);
  for (const std::string id : {"", "studio/ab", "Studio/a", "studio/", "studio/a "})
  {
    Receiver r;
    EXPECT_NE(r.call(port, {"", id}), 0) << "'" << id << "'";
  }
  Receiver r;
  ASSERT_EQ(r.call(port, {"", "studio/a"}), 0);
  EXPECT_TRUE(waitState(SrtOutput::kStateConnected));
}

// The longest stream id that SRT carries, 512 bytes of multi-byte characters, goes from our
// caller to our listener, which admits it.
TEST_F(SrtOutputTest, AStreamIdOf512BytesGoesThrough)
{
  std::string id = "id";
  while (id.size() < Settings::kMaxStreamIdBytes)
    id += "\xe2\x82\xac";
  ASSERT_EQ(id.size(), Settings::kMaxStreamIdBytes);
  Settings s = listenerSettings(0);
  s.streamId = id;
  const int port = listen(s);
  SrtOutput caller;
  Settings call = callerSettings("127.0.0.1", port);
  call.streamId = id;
  caller.run(call);
  EXPECT_TRUE(waitFor([&] { return caller.state() == SrtOutput::kStateConnected; }))
      << caller.problem();
  EXPECT_TRUE(waitState(SrtOutput::kStateConnected)) << out.problem();
  caller.stop();
}

// Our listener tells a caller it refuses that the refusal is the application's own, so that our
// caller shows that reason and not one about bad parameters: for a wrong stream id, and for a
// second caller while a receiver is served.
TEST_F(SrtOutputTest, OurCallerRefusedByOurListenerShowsTheApplicationsReason)
{
  struct Case
  {
    const char* what;
    std::string streamId;
    bool busy;
  };
  Settings s = listenerSettings(0);
  s.streamId = "studio/a";
  const int port = listen(s);
  for (const Case& c :
       {Case{"wrong stream id", "studio/b", false}, Case{"listener busy", "studio/a", true}})
  {
    SCOPED_TRACE(c.what);
    Receiver first;
    if (c.busy)
    {
      ASSERT_EQ(first.call(port, {"", "studio/a"}), 0);
      ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
    }
    Receiver probe;
    EXPECT_EQ(probe.call(port, {"", c.streamId}), SRT_REJX_FALLBACK);

    SrtOutput caller;
    Settings call = callerSettings("127.0.0.1", port);
    call.streamId = c.streamId;
    caller.run(call);
    EXPECT_TRUE(waitFor([&] { return caller.state() == SrtOutput::kStateFailed; }));
    EXPECT_EQ(caller.problem(), "Refused by 127.0.0.1: Application-defined rejection reason.");
    caller.stop();
    first.hangUp();
    ASSERT_TRUE(waitState(SrtOutput::kStateListening));
  }
}

TEST_F(SrtOutputTest, ListenerWithEmptyStreamIdAdmitsAnyCaller)
{
  const int port = listen(listenerSettings(0));
  Receiver r;
  ASSERT_EQ(r.call(port, {"", "anything/at/all"}), 0);
  EXPECT_TRUE(waitState(SrtOutput::kStateConnected));
}

TEST_F(SrtOutputTest, PassphraseListenerAdmitsOnlyTheSamePassphrase)
{
  Settings s = listenerSettings(0);
  s.passphrase = kPassphrase;
  const int port = listen(s);
  {
    Receiver none;
    EXPECT_NE(none.call(port), 0);
    Receiver wrong;
    EXPECT_NE(wrong.call(port, {"wrong horse battery", ""}), 0);
  }
  Receiver right;
  ASSERT_EQ(right.call(port, {kPassphrase, ""}), 0);
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  const std::vector<uint8_t> message = right.message();
  ASSERT_EQ(message.size(), 1316u);
  EXPECT_EQ(message[0], 0x47) << "decrypted transport packets";
  expectNoSecretShown(kPassphrase);
}

TEST_F(SrtOutputTest, CallerRefusedShowsTheReasonWithoutThePassphrase)
{
  struct Case
  {
    std::string ours;
    std::string theirs;
    int reason;
  };
  for (const Case& c : {Case{"wrong horse battery", kPassphrase, SRT_REJ_BADSECRET},
                        Case{"", kPassphrase, SRT_REJ_UNSECURE}})
  {
    ListeningReceiver receiver(0, {c.theirs, ""});
    ASSERT_TRUE(receiver.bound());
    Settings s = callerSettings("127.0.0.1", receiver.port());
    s.passphrase = c.ours;
    out.run(s);
    EXPECT_TRUE(waitFor([&] { return out.state() == SrtOutput::kStateFailed; }));
    EXPECT_EQ(out.problem(),
              std::string("Refused by 127.0.0.1: ") + srt_rejectreason_str(c.reason) + ".");
    if (!c.ours.empty())
      expectNoSecretShown(c.ours);
    expectNoSecretShown(c.theirs);
    out.stop();
  }
}

TEST_F(SrtOutputTest, CallerCallsAgainTwoSecondsAfterTheReceiverLeft)
{
  auto receiver = std::make_unique<ListeningReceiver>(0, PeerOptions{kPassphrase, ""});
  ASSERT_TRUE(receiver->bound());
  const int port = receiver->port();
  Settings s = callerSettings("127.0.0.1", port);
  s.passphrase = kPassphrase;
  s.streamId = "feed";
  out.run(s);
  ASSERT_TRUE(receiver->accept());
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  EXPECT_EQ(out.peer(), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(receiver->firstMessage()[0], 0x47);

  // The sender cannot notice the receiver gone before it goes: the next call comes two seconds
  // after this at the earliest, however late this thread sees the failure.
  const auto left = std::chrono::steady_clock::now();
  receiver.reset();
  ASSERT_TRUE(waitState(SrtOutput::kStateFailed));
  EXPECT_EQ(out.problem(), "The receiver went away. Calling again.");
  EXPECT_EQ(out.peer(), "");
  receiver = std::make_unique<ListeningReceiver>(port, PeerOptions{kPassphrase, ""});
  ASSERT_TRUE(receiver->bound());
  ASSERT_TRUE(receiver->accept());
  EXPECT_GE(std::chrono::steady_clock::now() - left, std::chrono::milliseconds(1900));
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  const std::vector<uint8_t> message = receiver->firstMessage();
  ASSERT_EQ(message.size(), 1316u);
  EXPECT_EQ(packetPid(message), 0);
  EXPECT_EQ(packetCounter(message), 0);
}

// The call goes to a port held by a socket that never answers.
TEST_F(SrtOutputTest, CallerWithoutAnswerSaysSoAndCallsAgain)
{
  const HeldUdpPort silent;
  ASSERT_TRUE(silent.bound());
  const int port = silent.port();
  out.run(callerSettings("127.0.0.1", port));
  ASSERT_TRUE(waitState(SrtOutput::kStateCalling));
  ASSERT_TRUE(waitState(SrtOutput::kStateFailed));
  EXPECT_EQ(out.problem(), "No answer from 127.0.0.1:" + std::to_string(port) + ".");
  ASSERT_TRUE(waitState(SrtOutput::kStateCalling));
  EXPECT_EQ(out.problem(), "No answer from 127.0.0.1:" + std::to_string(port) + ".")
      << "the failure text stays while calling again";
}

TEST_F(SrtOutputTest, PortInUseIsRetriedUntilItIsFree)
{
  HeldUdpPort taken(0, INADDR_ANY);
  ASSERT_TRUE(taken.bound());
  const int port = taken.port();
  out.run(listenerSettings(port));
  ASSERT_TRUE(waitState(SrtOutput::kStateFailed));
  const std::string prefix = "Cannot listen on port " + std::to_string(port) + " (";
  EXPECT_EQ(out.problem().rfind(prefix, 0), 0u) << out.problem();
  EXPECT_GT(out.problem().size(), prefix.size() + 2);
  EXPECT_EQ(out.problem().substr(out.problem().size() - 2), ").");
  // libsrt's own text says only that the socket could not be set up; the system's reason follows.
  const std::string reason = std::string(": ") + std::strerror(EADDRINUSE) + ").";
  EXPECT_TRUE(out.problem().ends_with(reason)) << out.problem();
  taken.release();
  EXPECT_TRUE(waitState(SrtOutput::kStateListening));
  EXPECT_EQ(out.problem(), "");
}

TEST_F(SrtOutputTest, EqualSettingsKeepTheReceiverAndAChangeStartsOver)
{
  Settings s = listenerSettings(0);
  const int port = listen(s);
  s.port = port;
  Receiver r;
  ASSERT_EQ(r.call(port), 0);
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  // As the idle driver does, turn after turn; a new service name alone is no change.
  s.serviceName = "Studio B";
  for (int i = 0; i < 10; ++i)
  {
    out.run(s);
    ASSERT_TRUE(turns.turnPassed());
  }
  EXPECT_EQ(out.state(), SrtOutput::kStateConnected);
  EXPECT_EQ(srt_getsockstate(r.socket()), SRTS_CONNECTED);
  EXPECT_EQ(r.message().size(), 1316u);

  s.latency = 40;
  out.run(s);
  EXPECT_TRUE(waitFor([&] { return srt_getsockstate(r.socket()) != SRTS_CONNECTED; }));
  ASSERT_TRUE(waitState(SrtOutput::kStateListening));
  Receiver again;
  EXPECT_EQ(again.call(port), 0);
  EXPECT_TRUE(waitState(SrtOutput::kStateConnected));
}

TEST_F(SrtOutputTest, InputFormatChangeStartsOverAndDropoutsReset)
{
  constexpr int kDropoutAttempts = 10;
  const int port = listen(listenerSettings(0));
  Receiver r;
  ASSERT_EQ(r.call(port), 0);
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));

  ASSERT_TRUE(waitFor([&] { return r.message().size() == 1316u; }));
  // A pause that dries the buffer counts a dropout when the writer comes back, unless it outlasts
  // the grace for a stopped host; on a loaded machine one pause may overshoot, so pause again.
  for (int attempt = 0; attempt < kDropoutAttempts && out.dropouts() == 0; ++attempt)
  {
    feeder->pause(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(90));
    feeder->pause(false);
    waitFor([&] { return out.dropouts() > 0; }, std::chrono::milliseconds(500));
  }
  ASSERT_GT(out.dropouts(), 0);
  // With the writer stopped nothing new can be counted, so whatever shows after the reset could
  // only be the old count coming back (a loaded machine may otherwise drop a block meanwhile).
  // A turn under way when the request comes may still publish the old count once; the next turn
  // takes the request up.
  feeder->pause(true);
  out.resetDropouts();
  ASSERT_TRUE(turns.turnPassed());
  EXPECT_EQ(out.dropouts(), 0) << "the count did not go to 0 within a turn of the reset";
  ASSERT_TRUE(turns.turnPassed());
  EXPECT_EQ(out.dropouts(), 0) << "the old count came back";
  feeder->pause(false);

  out.input().setSampleRate(44100.0);
  EXPECT_TRUE(waitFor([&] { return srt_getsockstate(r.socket()) != SRTS_CONNECTED; }));
  EXPECT_TRUE(waitState(SrtOutput::kStateListening));
  Receiver again;
  EXPECT_EQ(again.call(port), 0);
  EXPECT_TRUE(waitState(SrtOutput::kStateConnected));
}

} // namespace
} // namespace orvane::srt::test
