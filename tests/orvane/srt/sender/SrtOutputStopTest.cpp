// The SRT sender's stop and status against libsrt peers in this process, on loopback: a stop or
// a change of settings returns at once while the old stream plays out whole, closing waits for
// that play-out, the connected state is seen only with its peer, and libsrt's log never reaches
// standard error.
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/TsChecker.h"
#include "tests/orvane/srt/sender/SenderSettings.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::srt::test
{
namespace
{

constexpr int kRate = 48000;
constexpr auto kLimit = std::chrono::milliseconds(30000);
constexpr int kPortAttempts = 20;
constexpr int kLatencyMs = 1000;
constexpr int kMaxMessages = 5000;

// Every name is 127.0.0.1. Closed, a lookup waits for a permit (so the caller stays calling
// until the test lets it through); open, every lookup passes at once.
class LookupGate
{
public:
  SrtOutput::Resolver resolver()
  {
    return [this](const std::string&, int port, sockaddr_storage& address, socklen_t& length)
    {
      std::unique_lock lock(mMutex);
      ++mWaiting;
      mChanged.wait(lock, [this] { return mOpen || mPermits > 0; });
      --mWaiting;
      if (!mOpen)
        --mPermits;
      const sockaddr_in a = loopback(port);
      std::memcpy(&address, &a, sizeof a);
      length = sizeof a;
      return true;
    };
  }
  void allowOne()
  {
    const std::lock_guard lock(mMutex);
    ++mPermits;
    mChanged.notify_all();
  }
  void open()
  {
    const std::lock_guard lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
  }
  bool waiting()
  {
    const std::lock_guard lock(mMutex);
    return mWaiting > 0;
  }
  // A lookup waits and no permit is on its way to it: the caller has called again.
  bool waitingForAPermit()
  {
    const std::lock_guard lock(mMutex);
    return mWaiting > 0 && mPermits == 0;
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  int mPermits = 0;
  int mWaiting = 0;
  bool mOpen = false;
};

// A receiver listening on a port it holds; another port when one is taken meanwhile.
std::unique_ptr<ListeningReceiver> listeningReceiver(int& port, const PeerOptions& options)
{
  for (int attempt = 0; attempt < kPortAttempts; ++attempt)
  {
    port = freeUdpPort();
    auto receiver = std::make_unique<ListeningReceiver>(port, options);
    if (receiver->bound())
      return receiver;
  }
  return nullptr;
}

class SrtOutputStop : public ::testing::Test
{
protected:
  ~SrtOutputStop() override
  {
    gate.open();
    feeder.reset();
    out.reset();
  }

  // A fresh sender with its feeder, looking names up through the gate.
  void prepare()
  {
    feeder.reset();
    out = std::make_unique<SrtOutput>();
    out->setResolver(gate.resolver());
    feeder = std::make_unique<Feeder>(out->input());
  }
  bool waitState(int state)
  {
    return waitFor([&] { return out->state() == state; }, kLimit);
  }
  // The sender listens on a port it has bound, taking another when that one was taken.
  int listenOnFreePort(Settings settings)
  {
    for (int attempt = 0; attempt < kPortAttempts; ++attempt)
    {
      settings.port = freeUdpPort();
      out->run(settings);
      const std::string refused = "Cannot listen on port " + std::to_string(settings.port) + " (";
      const bool settled = waitFor(
          [&]
          {
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(settings.port);
            const bool taken =
                bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;
            close(fd);
            return (taken && out->state() == SrtOutput::kStateListening) ||
                   (out->state() == SrtOutput::kStateFailed && out->problem().starts_with(refused));
          },
          kLimit);
      if (settled && out->state() == SrtOutput::kStateListening)
        return settings.port;
    }
    return 0;
  }

  LookupGate gate;
  std::unique_ptr<SrtOutput> out = std::make_unique<SrtOutput>();
  std::unique_ptr<Feeder> feeder;
};

// Switching the output off, switching it off and on again, changing a setting and closing after
// a stop, each while a receiver plays out at a latency of 1000 ms: the call returns at once (while
// the sender still holds the connection open for the play-out), a stopped output says so at once
// and all through the play-out, and the receiver still gets its stream to the end with a whole
// last PES; where the output runs on, the receiver is called again with a fresh stream.
TEST_F(SrtOutputStop, StopsAndChangesReturnAtOnceAndTheStreamStillEndsWhole)
{
  enum Action
  {
    kStop,
    kStopAndStart,
    kChange,
    kStopAndClose,
  };
  const struct
  {
    const char* name;
    Action action;
    int codec;
  } cases[] = {
      {"stop", kStop, Settings::kCodecPcm},
      {"stop and start", kStopAndStart, Settings::kCodecAac},
      {"change", kChange, Settings::kCodecPcm},
      {"stop and close", kStopAndClose, Settings::kCodecAac},
  };
  gate.open();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    int port = 0;
    const auto receiver = listeningReceiver(port, PeerOptions{"", "", kLatencyMs});
    ASSERT_NE(receiver, nullptr);
    prepare();
    const Settings settings = settingsFor(Settings::kModeCaller, c.codec, port, kLatencyMs);
    out->run(settings);
    ASSERT_TRUE(receiver->accept(kLimit));
    ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
    TsChecker checker(c.codec == Settings::kCodecPcm ? TsChecker::Codec::pcm
                                                     : TsChecker::Codec::aac,
                      kRate, 2, TsChecker::kLearnFirstFrame);
    for (int i = 0; i < 20; ++i)
    {
      const std::vector<uint8_t> message = i == 0 ? receiver->firstMessage() : receiver->message();
      ASSERT_FALSE(message.empty());
      checker.message(message.data(), message.size());
    }

    // The sender's end of the connection: open until the stream has played out.
    const SRTSOCKET sending = otherEnd(receiver->socket());
    ASSERT_NE(sending, SRT_INVALID_SOCK);
    Settings changed = settings;
    changed.latency = kLatencyMs - 1;
    switch (c.action)
    {
    case kStop:
    case kStopAndClose:
      out->stop();
      break;
    case kStopAndStart:
      out->stop();
      out->run(settings);
      break;
    case kChange:
      out->run(changed);
      break;
    }
    // A call that waited for the play-out would find the stream ended and the socket closed.
    const SRT_SOCKSTATUS onReturn = srt_getsockstate(sending);
    const bool stopped = c.action == kStop || c.action == kStopAndClose;
    const int stateOnReturn = out->state();
    EXPECT_EQ(onReturn, SRTS_CONNECTED) << "the call returned only once the stream had ended";
    if (stopped)
    {
      EXPECT_EQ(stateOnReturn, SrtOutput::kStateStopped);
      EXPECT_EQ(out->peer(), "");
      EXPECT_FALSE(out->running());
    }
    std::thread closing;
    if (c.action == kStopAndClose)
      closing = std::thread(
          [&]
          {
            feeder.reset();
            out.reset();
          });

    int messages = 0;
    int shownOn = 0;
    for (std::vector<uint8_t> message = receiver->message();
         !message.empty() && messages < kMaxMessages; message = receiver->message(), ++messages)
    {
      checker.message(message.data(), message.size());
      if (c.action == kStop && out->state() != SrtOutput::kStateStopped)
        ++shownOn;
    }
    checker.finish();
    EXPECT_GT(messages, 0) << "the receiver got nothing of what was in flight";
    EXPECT_TRUE(waitFor([&] { return srt_getsockstate(sending) != SRTS_CONNECTED; }, kLimit))
        << "the stream ended while the sender held its end open";
    EXPECT_TRUE(checker.errors().empty()) << checker.summary();
    EXPECT_EQ(shownOn, 0) << "messages during which the stopped output showed another state";
    if (closing.joinable())
      closing.join();
    if (stopped)
      continue;

    receiver->hangUp();
    ASSERT_TRUE(receiver->accept(kLimit)) << "the output that runs on calls again";
    const std::vector<uint8_t> message = receiver->firstMessage();
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(packetPid(message), 0);
    EXPECT_EQ(packetCounter(message), 0);
    EXPECT_TRUE(waitState(SrtOutput::kStateConnected));
    out->stop();
  }
}

// Reads the sender's status in a tight loop. Whenever it says "connected" it must come with the
// receiver's address and no problem, read together (what the status line reads) and, while a
// connection begins, also read as the state first and then the texts.
class StatusWatch
{
public:
  enum Reads
  {
    kTogetherAndInTurn, // while a connection begins
    kTogether,          // also while one ends: a reading in turn may then see the texts cleared
  };

  explicit StatusWatch(const SrtOutput& out, Reads reads = kTogetherAndInTurn)
      : mReads(reads)
      , mThread([this, &out] { loop(out); })
  {
  }
  ~StatusWatch()
  {
    mStop = true;
    mThread.join();
  }
  StatusWatch(const StatusWatch&) = delete;
  StatusWatch& operator=(const StatusWatch&) = delete;

  bool sawConnected() const { return mSawConnected.load(); }
  // After the watch: what the first wrong reading was, or "".
  std::string wrong()
  {
    const std::lock_guard lock(mMutex);
    return mWrong;
  }

private:
  void check(const char* how, const std::string& peer, const std::string& problem)
  {
    mSawConnected = true;
    if (!peer.empty() && problem.empty())
      return;
    const std::lock_guard lock(mMutex);
    if (mWrong.empty())
      mWrong = std::string(how) + ": connected with the peer '" + peer + "' and the problem '" +
               problem + "'";
  }

  void loop(const SrtOutput& out)
  {
    while (!mStop)
    {
      const SrtOutput::Status status = out.status();
      if (status.state == SrtOutput::kStateConnected)
        check("together", status.peer, status.problem);
      if (mReads != kTogetherAndInTurn || out.state() != SrtOutput::kStateConnected)
        continue;
      const std::string peer = out.peer();
      const std::string problem = out.problem();
      check("in turn", peer, problem);
    }
  }

  const Reads mReads;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mSawConnected{false};
  std::mutex mMutex;
  std::string mWrong;
  std::thread mThread;
};

// Receivers connect again and again, to the listener and from the caller, while another thread
// watches: whoever reads "connected" finds the receiver's address and no problem text.
TEST_F(SrtOutputStop, ConnectedIsSeenOnlyWithItsPeerAndNoProblem)
{
  constexpr int kRounds = 15;
  {
    SCOPED_TRACE("listener");
    prepare();
    const int port =
        listenOnFreePort(settingsFor(Settings::kModeListener, Settings::kCodecPcm, 0, 20));
    ASSERT_NE(port, 0);
    for (int round = 0; round < kRounds; ++round)
    {
      SCOPED_TRACE("round " + std::to_string(round));
      Receiver receiver;
      {
        StatusWatch watch(*out);
        ASSERT_EQ(receiver.call(port), 0);
        ASSERT_TRUE(waitFor(
            [&] { return out->state() == SrtOutput::kStateConnected && watch.sawConnected(); },
            kLimit));
        EXPECT_EQ(watch.wrong(), "");
      }
      StatusWatch leaving(*out, StatusWatch::kTogether);
      receiver.hangUp();
      ASSERT_TRUE(waitState(SrtOutput::kStateListening));
      EXPECT_EQ(leaving.wrong(), "");
    }
    out->stop();
  }
  {
    SCOPED_TRACE("caller");
    int port = 0;
    const auto receiver = listeningReceiver(port, PeerOptions{});
    ASSERT_NE(receiver, nullptr);
    Settings settings = settingsFor(Settings::kModeCaller, Settings::kCodecPcm, port, 20);
    out->run(settings);
    for (int round = 0; round < kRounds; ++round)
    {
      SCOPED_TRACE("round " + std::to_string(round));
      // The caller has left the last connection and waits in its next lookup.
      ASSERT_TRUE(waitFor(
          [&] { return gate.waiting() && out->state() == SrtOutput::kStateCalling; }, kLimit));
      receiver->hangUp();
      {
        StatusWatch watch(*out);
        gate.allowOne();
        // A loaded machine may let a call time out: the sender then calls again after its retry
        // delay, through the gate once more, and the abandoned call may still wait in the
        // receiver's queue ahead of the new one. Either way the receiver takes the next call.
        const auto end = std::chrono::steady_clock::now() + kLimit;
        bool holding = false;
        const auto connected = [&]
        {
          return out->state() == SrtOutput::kStateConnected && watch.sawConnected();
        };
        while (!connected() && std::chrono::steady_clock::now() < end)
        {
          if (gate.waitingForAPermit())
          {
            receiver->hangUp();
            holding = false;
            gate.allowOne();
          }
          if (!holding)
            holding = receiver->accept(std::chrono::milliseconds(100));
          else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(connected());
        EXPECT_EQ(watch.wrong(), "");
      }
      ++settings.latency; // starts over: the caller calls again
      out->run(settings);
    }
  }
}

// A UDP peer that answers each datagram with its SRT header and garbage after it: libsrt reports
// the handshake it cannot take as a fatal error in its log.
class GarbageAnswerer
{
public:
  GarbageAnswerer()
  {
    mSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    bind(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    timeval poll{0, 50000};
    setsockopt(mSocket, SOL_SOCKET, SO_RCVTIMEO, &poll, sizeof poll);
    mThread = std::thread([this] { loop(); });
  }
  ~GarbageAnswerer()
  {
    mStop = true;
    mThread.join();
    close(mSocket);
  }
  GarbageAnswerer(const GarbageAnswerer&) = delete;
  GarbageAnswerer& operator=(const GarbageAnswerer&) = delete;

  int port() const { return mPort; }
  int answered() const { return mAnswered.load(); }

private:
  static constexpr std::size_t kHeaderBytes = 16;

  void loop()
  {
    std::mt19937 noise(1);
    std::vector<uint8_t> datagram(2048);
    while (!mStop)
    {
      sockaddr_storage from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(mSocket, datagram.data(), datagram.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0)
        continue;
      for (auto at = kHeaderBytes; at < static_cast<std::size_t>(n); ++at)
        datagram[at] = static_cast<uint8_t>(noise());
      sendto(mSocket, datagram.data(), static_cast<std::size_t>(n), 0,
             reinterpret_cast<const sockaddr*>(&from), length);
      ++mAnswered;
    }
  }

  int mSocket = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<int> mAnswered{0};
  std::thread mThread;
};

// The process's standard error, caught in a scratch file while this lives.
class CapturedStandardError
{
public:
  CapturedStandardError()
  {
    char pattern[] = "/tmp/orvane-srt-stderr-XXXXXX";
    mFile = mkstemp(pattern);
    mPath = pattern;
    std::fflush(stderr);
    mSaved = dup(STDERR_FILENO);
    dup2(mFile, STDERR_FILENO);
  }
  ~CapturedStandardError()
  {
    restore();
    close(mFile);
    unlink(mPath.c_str());
  }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  // Ends the capture and gives what was written.
  std::string text()
  {
    restore();
    std::string written;
    char buffer[4096];
    lseek(mFile, 0, SEEK_SET);
    for (ssize_t n = read(mFile, buffer, sizeof buffer); n > 0;
         n = read(mFile, buffer, sizeof buffer))
      written.append(buffer, static_cast<std::size_t>(n));
    return written;
  }

private:
  void restore()
  {
    if (mSaved < 0)
      return;
    std::fflush(stderr);
    dup2(mSaved, STDERR_FILENO);
    close(mSaved);
    mSaved = -1;
  }

  int mFile = -1;
  int mSaved = -1;
  std::string mPath;
};

// A caller answered with garbage, and a listener sent garbage before a real receiver calls:
// nothing of libsrt's reaches the process's standard error.
TEST_F(SrtOutputStop, LibrarysLogNeverReachesStandardError)
{
  gate.open();
  {
    SCOPED_TRACE("caller answered with garbage");
    GarbageAnswerer peer;
    CapturedStandardError captured;
    prepare();
    out->run(settingsFor(Settings::kModeCaller, Settings::kCodecPcm, peer.port(), 20));
    EXPECT_TRUE(waitFor(
        [&] { return peer.answered() >= 4 && out->state() == SrtOutput::kStateFailed; }, kLimit))
        << "answered " << peer.answered() << ", state " << out->state();
    out->stop();
    EXPECT_EQ(captured.text(), "");
  }
  {
    SCOPED_TRACE("listener sent garbage");
    CapturedStandardError captured;
    const int port =
        listenOnFreePort(settingsFor(Settings::kModeListener, Settings::kCodecPcm, 0, 20));
    ASSERT_NE(port, 0);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    std::mt19937 noise(2);
    std::vector<uint8_t> datagram(1500);
    for (int i = 0; i < 200; ++i)
    {
      for (auto& byte : datagram)
        byte = static_cast<uint8_t>(noise());
      datagram[0] |= 0x80; // a control packet
      sendto(fd, datagram.data(), 16 + noise() % 1400, 0,
             reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    close(fd);
    // The listener took the garbage before the call that comes after it.
    Receiver receiver;
    EXPECT_EQ(receiver.call(port), 0);
    EXPECT_TRUE(waitState(SrtOutput::kStateConnected));
    out->stop();
    EXPECT_EQ(captured.text(), "");
  }
}

} // namespace
} // namespace orvane::srt::test
