// What the SRT sender's status says while a run gives way to the next, against libsrt peers in
// this process on loopback: through the play-out of a restart it shows the new settings, never the
// old receiver in the new mode's words; and a receiver taken up by a run that a stop and a run
// have just ended is let go at once, never shown, so that the next run's "waiting" is true.
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/SenderSettings.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::srt::test
{
namespace
{

constexpr int kLatencyMs = 1000;
constexpr int kMaxMessages = 5000;
const std::string kPassphrase = "correct horse battery";

// The local address of `socket` as the sender words a peer.
std::string localAddress(SRTSOCKET socket)
{
  sockaddr_in address{};
  int length = sizeof address;
  srt_getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

// Waits until the sender shows `receiver` connected.
bool showsConnected(const SrtOutput& out, const Receiver& receiver)
{
  return waitFor(
      [&]
      {
        const SrtOutput::Status status = out.status();
        return status.state == SrtOutput::kStateConnected &&
               status.peer == localAddress(receiver.socket());
      });
}

// A change of settings while a receiver is connected at a latency of a second: the old stream
// plays out for about that long. The last of it must reach the receiver under the new settings'
// state, with no peer; before the change the receiver was shown connected.
TEST(SrtOutputRestart, ThroughThePlayOutTheStatusShowsTheNewSettings)
{
  enum Change
  {
    kCallerToListener,
    kListenerToCaller,
    kPassphraseSet,
    kPassphraseTooShort,
  };
  const struct
  {
    const char* name;
    Change change;
    int shownDuringPlayOut;
  } cases[] = {
      {"caller to listener", kCallerToListener, SrtOutput::kStateListening},
      {"listener to caller", kListenerToCaller, SrtOutput::kStateCalling},
      {"listener given a passphrase", kPassphraseSet, SrtOutput::kStateListening},
      {"listener given a passphrase too short", kPassphraseTooShort, SrtOutput::kStateBadSettings},
  };
  const PeerOptions peer{"", "", kLatencyMs};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    SrtOutput out;
    Feeder feeder(out.input());
    std::unique_ptr<ListeningReceiver> listening;
    Receiver calling;
    SRTSOCKET receiving = SRT_INVALID_SOCK;
    Settings settings;
    if (c.change == kCallerToListener)
    {
      listening = std::make_unique<ListeningReceiver>(0, peer);
      ASSERT_TRUE(listening->bound());
      settings =
          settingsFor(Settings::kModeCaller, Settings::kCodecPcm, listening->port(), kLatencyMs);
      out.run(settings);
      ASSERT_TRUE(listening->accept());
      ASSERT_FALSE(listening->firstMessage().empty());
      receiving = listening->socket();
    }
    else
    {
      settings = settingsFor(Settings::kModeListener, Settings::kCodecPcm, 0, kLatencyMs);
      settings.port = listenOnFreePort(out, settings);
      ASSERT_NE(settings.port, 0);
      ASSERT_EQ(calling.call(settings.port, peer), 0);
      ASSERT_FALSE(calling.message().empty());
      receiving = calling.socket();
    }
    ASSERT_TRUE(waitFor([&] { return out.status().state == SrtOutput::kStateConnected; }));
    const std::string oldPeer = out.status().peer;
    EXPECT_EQ(out.status().calledIn, c.change != kCallerToListener);

    Settings changed = settings;
    switch (c.change)
    {
    case kCallerToListener:
      changed.mode = Settings::kModeListener;
      changed.port = freeUdpPort();
      break;
    case kListenerToCaller:
      changed.mode = Settings::kModeCaller;
      changed.host = "127.0.0.1";
      changed.port = freeUdpPort(); // nobody answers there
      break;
    case kPassphraseSet:
      changed.passphrase = kPassphrase;
      break;
    case kPassphraseTooShort:
      changed.passphrase = "short";
      break;
    }
    out.run(changed);

    // The receiver reads what was in flight; the status is taken as each message arrives.
    int messages = 0;
    SrtOutput::Status last;
    for (std::vector<uint8_t> message = receiveMessage(receiving);
         !message.empty() && messages < kMaxMessages;
         message = receiveMessage(receiving), ++messages)
      last = out.status();
    ASSERT_GT(messages, 0) << "nothing of the old stream arrived after the change";
    EXPECT_EQ(last.state, c.shownDuringPlayOut)
        << "the old stream's last message arrived while the status showed " << last.state
        << " with the peer '" << last.peer << "' (the old receiver was " << oldPeer << ")";
    EXPECT_EQ(last.peer, "");

    if (c.change != kPassphraseSet)
      continue;
    // The receiver calls again with the passphrase and is shown at once.
    Receiver again;
    ASSERT_EQ(again.call(changed.port, PeerOptions{kPassphrase, "", kLatencyMs}), 0);
    ASSERT_FALSE(again.message().empty());
    EXPECT_TRUE(showsConnected(out, again))
        << "the receiver that called again was never shown: " << out.status().state;
  }
}

// Holds the sender thread just before it publishes "connected", once armed, until released: the
// test brings a stop and a run in between. It must outlive the sender, which calls it.
class ConnectedGate
{
public:
  SrtOutput::PublishHook hook()
  {
    return [this](int state)
    {
      std::unique_lock lock(mMutex);
      if (!mArmed || state != SrtOutput::kStateConnected)
        return;
      mArmed = false;
      mHeld = true;
      mChanged.notify_all();
      mChanged.wait(lock, [this] { return mReleased; });
    };
  }
  void arm()
  {
    const std::lock_guard lock(mMutex);
    mArmed = true;
  }
  bool held()
  {
    std::unique_lock lock(mMutex);
    return mChanged.wait_for(lock, ::tests::kLoadedMachineWait, [this] { return mHeld; });
  }
  void release()
  {
    const std::lock_guard lock(mMutex);
    mReleased = true;
    mChanged.notify_all();
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mArmed = false;
  bool mHeld = false;
  bool mReleased = false;
};

// Watches the status in a tight loop for `peer` shown as connected.
class PeerWatch
{
public:
  PeerWatch(const SrtOutput& out, std::string peer)
      : mPeer(std::move(peer))
      , mThread(
            [this, &out]
            {
              while (!mStop)
              {
                const SrtOutput::Status status = out.status();
                if (status.state == SrtOutput::kStateConnected && status.peer == mPeer)
                  mSeen = true;
                // The sender's thread takes the same mutex: leave it room on a loaded machine.
                std::this_thread::yield();
              }
            })
  {
  }
  ~PeerWatch()
  {
    mStop = true;
    mThread.join();
  }
  PeerWatch(const PeerWatch&) = delete;
  PeerWatch& operator=(const PeerWatch&) = delete;

  bool seen() const { return mSeen.load(); }

private:
  const std::string mPeer;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mSeen{false};
  std::thread mThread;
};

// The switch is turned off and on (or the host bypasses and resumes) just as a receiver calls in
// to the listener: the thread has taken the receiver up for the run that the stop ended, and the
// next run already shows that it waits. That receiver is never shown, gets not one message of
// the ended run and is let go at once, so that "waiting" is true: the port is the next run's, and
// the receiver's next call is taken up and shown. The sender's clock runs ten turns' worth of
// audio a turn, so that every turn hands blocks to a connected receiver.
TEST(SrtOutputRestart, AReceiverTakenUpByAStoppedRunIsLetGoAtOnce)
{
  constexpr double kStepSeconds = 0.02;
  ConnectedGate gate;
  std::atomic<long> reads{0};
  SrtOutput out([&] { return static_cast<double>(reads++) * kStepSeconds; });
  out.setPublishHook(gate.hook());
  Feeder feeder(out.input());
  Settings settings = settingsFor(Settings::kModeListener, Settings::kCodecPcm, 0, kLatencyMs);
  settings.port = listenOnFreePort(out, settings);
  ASSERT_NE(settings.port, 0);

  gate.arm();
  Receiver taken;
  ASSERT_EQ(taken.call(settings.port, PeerOptions{"", "", kLatencyMs}), 0);
  ASSERT_TRUE(gate.held()) << "the sender never took the receiver up";
  const std::string takenPeer = localAddress(taken.socket());
  {
    PeerWatch watch(out, takenPeer);
    out.stop();
    out.run(settings);
    const SrtOutput::Status shown = out.status();
    EXPECT_EQ(shown.state, SrtOutput::kStateListening);
    EXPECT_EQ(shown.peer, "");
    gate.release();

    EXPECT_TRUE(taken.message().empty()) << "the receiver got the stream of a run that had ended";
    EXPECT_GT(srt_getsockstate(taken.socket()), SRTS_CONNECTED) << "the receiver was kept";

    Receiver next;
    ASSERT_EQ(next.call(settings.port, PeerOptions{"", "", kLatencyMs}), 0);
    EXPECT_FALSE(next.message().empty());
    EXPECT_TRUE(showsConnected(out, next))
        << "the next run never showed the receiver's next call: " << out.status().state;
    EXPECT_FALSE(watch.seen()) << "the receiver of the ended run was shown";
  }
  out.stop();
}

} // namespace
} // namespace orvane::srt::test
