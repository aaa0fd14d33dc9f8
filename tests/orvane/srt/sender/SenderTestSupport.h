// Test support for the SRT sender: a feeder that plays a tone into the sender's capture input in
// real time, free loopback ports, bounded waits, and libsrt peers (caller and listener) on
// 127.0.0.1.
#pragma once

#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/FreeUdpPort.h"
#include "tests/support/WaitFor.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <numbers>
#include <srt/srt.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::srt::test
{

// libsrt counts its start-ups and tears itself down at exit only when the count falls to 0: the
// test's own start-up is matched here, the sender's by libsrt at exit.
class SrtEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { srt_startup(); }
  void TearDown() override { srt_cleanup(); }
};
inline ::testing::Environment* const kSrtEnvironment =
    ::testing::AddGlobalTestEnvironment(new SrtEnvironment);

using ::tests::waitFor;

// The sender's clock for a test: the steady clock, or a time the test sets or holds by hand, with
// a count of its reads. The sender thread reads it once at the start of every turn, so two reads
// after a moment mean that a whole turn began and ended after it: one that took up every
// setting, time and request given before that moment and acted on them.
class TurnClock
{
public:
  // A clock that stands at `seconds` until set again (else it runs with the steady clock).
  void set(double seconds)
  {
    mNow = seconds;
    mManual = true;
  }
  SrtOutput::Clock clock()
  {
    return [this]
    {
      ++mReads;
      return mManual.load() ? mNow.load() : steadyNow() - mOffset.load();
    };
  }
  // Stops the clock where it is, until `resume`; the time then runs on from there.
  void hold()
  {
    mNow = steadyNow() - mOffset.load();
    mManual = true;
  }
  void resume()
  {
    mOffset = steadyNow() - mNow.load();
    mManual = false;
  }
  // Moves a running clock ahead by `seconds`, so that the sender's waits pass at once.
  void advance(double seconds) { mOffset = mOffset.load() - seconds; }
  // Waits until the sender thread has begun and ended a whole turn after this call.
  bool turnPassed()
  {
    const long from = mReads.load();
    return waitFor([&] { return mReads.load() >= from + 2; });
  }

private:
  static double steadyNow()
  {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  std::atomic<bool> mManual{false};
  std::atomic<double> mNow{0.0};
  std::atomic<double> mOffset{0.0};
  std::atomic<long> mReads{0};
};

// Plays a sine into `input` as a host would: `block` frames at a time, paced by the steady clock.
class Feeder
{
public:
  static constexpr double kToneHz = 1000.0;
  static constexpr double kToneAmplitude = 0.125893; // -18 dBFS

  // Sample `frame` of `channel`; empty for the tone on every channel.
  using Signal = std::function<double(long frame, int channel)>;

  Feeder(stream::FeedInput& input, double rate = 48000.0, int channels = 2, int block = 512,
         Signal signal = {})
      : mInput(input)
      , mRate(rate)
      , mChannels(channels)
      , mBlock(block)
      , mSignal(std::move(signal))
  {
    mInput.setSampleRate(rate);
    mThread = std::thread([this] { loop(); });
  }
  ~Feeder()
  {
    mStop = true;
    mThread.join();
  }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

  // Pauses or resumes the writes (a host that stops calling its render callback).
  void pause(bool paused) { mPaused = paused; }
  // Blocks handed to the input so far.
  long blocksWritten() const { return mWritten.load(); }

private:
  void loop()
  {
    std::vector<double> left(static_cast<size_t>(mBlock));
    std::vector<double> right(static_cast<size_t>(mBlock));
    const double* inputs[] = {left.data(), right.data()};
    auto next = std::chrono::steady_clock::now();
    long frame = 0;
    while (!mStop)
    {
      for (int i = 0; i < mBlock; ++i, ++frame)
      {
        const auto at = static_cast<size_t>(i);
        if (mSignal)
        {
          left[at] = mSignal(frame, 0);
          right[at] = mSignal(frame, 1);
          continue;
        }
        left[at] = kToneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * frame / mRate);
        right[at] = left[at];
      }
      if (!mPaused)
      {
        mInput.push(inputs, mChannels, mBlock, 1.0f);
        ++mWritten;
      }
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(mBlock / mRate));
      std::this_thread::sleep_until(next);
    }
  }

  stream::FeedInput& mInput;
  double mRate;
  int mChannels;
  int mBlock;
  Signal mSignal;
  std::atomic<bool> mStop{false};
  std::atomic<long> mWritten{0};
  std::atomic<bool> mPaused{false};
  std::thread mThread;
};

// The latency the peers in this process receive with: long enough that a packet lost on a
// loaded machine is sent again well before the messages behind it are due. libsrt 1.5.1's
// play-out thread spins on the receive lock while a message is due behind a gap that is not yet
// mended (with too-late drops off, as here), and under load it can starve the very thread that
// would bring the missing packet, and every reader, for good.
constexpr int kPeerLatencyMs = 1000;

struct PeerOptions
{
  std::string passphrase;
  std::string streamId;
  int latencyMs = kPeerLatencyMs;
};

// The peers read every message in order: without too-late drops (here, and at the sender, which
// drops only when its receiver does) a message held up on a loaded machine comes late, not never,
// so the first message a peer reads is the first one sent to it.
inline void applyPeerOptions(SRTSOCKET s, const PeerOptions& options)
{
  const int32_t latency = options.latencyMs;
  const int32_t timeout = 10000;
  const bool tooLateDrop = false;
  srt_setsockflag(s, SRTO_LATENCY, &latency, sizeof latency);
  srt_setsockflag(s, SRTO_CONNTIMEO, &timeout, sizeof timeout);
  srt_setsockflag(s, SRTO_TLPKTDROP, &tooLateDrop, sizeof tooLateDrop);
  if (!options.passphrase.empty())
    srt_setsockflag(s, SRTO_PASSPHRASE, options.passphrase.data(),
                    static_cast<int>(options.passphrase.size()));
  if (!options.streamId.empty())
    srt_setsockflag(s, SRTO_STREAMID, options.streamId.data(),
                    static_cast<int>(options.streamId.size()));
  const auto receiveTimeout = static_cast<int32_t>(::tests::kLoadedMachineWait.count());
  srt_setsockflag(s, SRTO_RCVTIMEO, &receiveTimeout, sizeof receiveTimeout);
}

inline sockaddr_in loopback(int port)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// One message, or an empty one after the receive time-out.
inline std::vector<uint8_t> receiveMessage(SRTSOCKET socket)
{
  std::vector<uint8_t> data(1500);
  const int n =
      srt_recvmsg(socket, reinterpret_cast<char*>(data.data()), static_cast<int>(data.size()));
  data.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return data;
}

inline void closeSocket(SRTSOCKET& socket)
{
  if (socket != SRT_INVALID_SOCK)
    srt_close(socket);
  socket = SRT_INVALID_SOCK;
}

// A receiver that calls the sender's listener, with blocking libsrt calls.
class Receiver
{
public:
  Receiver() = default;
  ~Receiver() { hangUp(); }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // 0 when connected, else libsrt's reject reason.
  int call(int port, const PeerOptions& options = {})
  {
    hangUp();
    mSocket = srt_create_socket();
    applyPeerOptions(mSocket, options);
    const sockaddr_in address = loopback(port);
    if (srt_connect(mSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        SRT_ERROR)
      return 0;
    const int reason = srt_getrejectreason(mSocket);
    hangUp();
    return reason == 0 ? -1 : reason;
  }

  std::vector<uint8_t> message() { return receiveMessage(mSocket); }
  void hangUp() { closeSocket(mSocket); }

  SRTSOCKET socket() const { return mSocket; }

private:
  SRTSOCKET mSocket = SRT_INVALID_SOCK;
};

// A receiver that listens for the sender's call and accepts one caller.
class ListeningReceiver
{
public:
  // Listens on `port`, or with 0 on a port of its own (see port()).
  explicit ListeningReceiver(int port = 0, const PeerOptions& options = {})
  {
    mListener = srt_create_socket();
    applyPeerOptions(mListener, options);
    const bool polling = false;
    srt_setsockflag(mListener, SRTO_RCVSYN, &polling, sizeof polling);
    sockaddr_in address = loopback(port);
    int length = sizeof address;
    mBound =
        srt_bind(mListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
            SRT_ERROR &&
        srt_listen(mListener, 1) != SRT_ERROR &&
        srt_getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != SRT_ERROR;
    mPort = mBound ? ntohs(address.sin_port) : 0;
  }
  ~ListeningReceiver()
  {
    hangUp();
    srt_close(mListener);
  }
  ListeningReceiver(const ListeningReceiver&) = delete;
  ListeningReceiver& operator=(const ListeningReceiver&) = delete;

  bool bound() const { return mBound; }
  int port() const { return mPort; }

  // Waits up to `limit` for a caller, also one whose call arrived before this was called. The
  // listener polls (it does not block), the accepted socket blocks on reading as it would.
  bool accept(std::chrono::milliseconds limit = ::tests::kLoadedMachineWait)
  {
    const bool blocking = true;
    return waitFor(
        [&]
        {
          sockaddr_storage peer{};
          int length = sizeof peer;
          mConnection = srt_accept(mListener, reinterpret_cast<sockaddr*>(&peer), &length);
          return mConnection != SRT_INVALID_SOCK &&
                 srt_setsockflag(mConnection, SRTO_RCVSYN, &blocking, sizeof blocking) == 0;
        },
        limit);
  }

  std::vector<uint8_t> message() { return receiveMessage(mConnection); }
  SRTSOCKET socket() const { return mConnection; }
  // The first message of the caller's live connection. A call the caller gave up on a loaded
  // machine (no answer within its time-out) may wait in the backlog ahead of the one it made
  // next: its connection is broken by the time it is read, and the next one is taken instead.
  std::vector<uint8_t> firstMessage()
  {
    std::vector<uint8_t> data = message();
    while (data.empty() && srt_getsockstate(mConnection) > SRTS_CONNECTED)
    {
      hangUp();
      if (!accept())
        break;
      data = message();
    }
    return data;
  }
  void hangUp() { closeSocket(mConnection); }

private:
  SRTSOCKET mListener = SRT_INVALID_SOCK;
  SRTSOCKET mConnection = SRT_INVALID_SOCK;
  bool mBound = false;
  int mPort = 0;
};

// The socket of this process at the other end of `connection`, found by its port: libsrt hands
// out socket ids counting down, so it is among the few made before a probe made now. Invalid
// when none is.
inline SRTSOCKET otherEnd(SRTSOCKET connection)
{
  constexpr int kSocketsToSearch = 64;
  sockaddr_storage peer{};
  int length = sizeof peer;
  if (srt_getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &length) == SRT_ERROR ||
      peer.ss_family != AF_INET)
    return SRT_INVALID_SOCK;
  const auto port = reinterpret_cast<const sockaddr_in&>(peer).sin_port;
  const SRTSOCKET probe = srt_create_socket();
  srt_close(probe);
  for (SRTSOCKET id = probe + 1; id <= probe + kSocketsToSearch; ++id)
  {
    sockaddr_storage local{};
    int size = sizeof local;
    if (id != connection &&
        srt_getsockname(id, reinterpret_cast<sockaddr*>(&local), &size) != SRT_ERROR &&
        local.ss_family == AF_INET && reinterpret_cast<const sockaddr_in&>(local).sin_port == port)
      return id;
  }
  return SRT_INVALID_SOCK;
}

// Starts `out` listening with `settings` on a port that was free a moment ago and returns that
// port, 0 when none would do. The sender binds the port itself, so another program may take it in
// between: the sender then cannot listen, and the start is made again on another port.
inline int listenOnFreePort(SrtOutput& out, Settings settings)
{
  constexpr int kPortsToTry = 5;
  for (int attempt = 0; attempt < kPortsToTry; ++attempt)
  {
    settings.port = freeUdpPort();
    out.run(settings);
    const bool settled = waitFor(
        [&]
        {
          const int state = out.state();
          return state == SrtOutput::kStateFailed ||
                 (state == SrtOutput::kStateListening && udpPortTaken(settings.port));
        });
    if (settled && out.state() == SrtOutput::kStateListening)
      return settings.port;
    out.stop();
  }
  return 0;
}

// Transport packet fields of the first packet of a message.
inline int packetPid(const std::vector<uint8_t>& message, size_t packet = 0)
{
  const size_t at = packet * 188;
  return ((message[at + 1] & 0x1F) << 8) | message[at + 2];
}
inline int packetCounter(const std::vector<uint8_t>& message, size_t packet = 0)
{
  return message[packet * 188 + 3] & 0x0F;
}

} // namespace orvane::srt::test
