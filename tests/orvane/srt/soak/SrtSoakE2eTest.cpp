// The SRT sender held up end to end on loopback, in real time: a lossy link to ffmpeg, a clean
// stop, receivers that leave and come back, the output switched off and on, a receiver that stops
// reading. Leak checks count this process's file descriptors, threads and heap.
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/TsChecker.h"
#include "tests/orvane/srt/sender/PeerProcess.h"
#include "tests/orvane/srt/sender/SenderFixture.h"
#include "tests/orvane/srt/sender/SenderSettings.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"
#include "tests/orvane/srt/soak/LossyRelay.h"
#include "tests/orvane/srt/soak/ProcessCounts.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

namespace orvane::srt::test
{
namespace
{

constexpr int kRate = 48000;
constexpr int kPcm = Settings::kCodecPcm;
constexpr int kAac = Settings::kCodecAac;
// A buffer that rides out a loaded machine's scheduling: the stream stays gapless.
constexpr double kBufferSeconds = 0.5;
constexpr long kSawPeriod = 1L << 21; // frames before the test signal repeats (43 s)
constexpr double kFullScale = 8388608.0;
// libsrt keeps a little for itself after its first connections; a leak of a connection's buffers
// grows the heap by far more than this over the rounds of a test.
constexpr long kMaxGrowthKb = 4096;

// Left: k / 2^23 with k rising by one each frame from -2^20; right: -k - 1. Every value is
// exact in 24 bits, so each decoded frame says which input frame it was.
double sawtooth(long frame, int channel)
{
  const long k = frame % kSawPeriod - kSawPeriod / 2;
  return static_cast<double>(channel == 0 ? k : -k - 1) / kFullScale;
}

std::string readText(const std::string& path)
{
  const std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class SrtSoak : public SenderFixture
{
protected:
  void feed(Feeder::Signal signal = {})
  {
    out.input().setDelaySeconds(kBufferSeconds);
    feeder = std::make_unique<Feeder>(out.input(), kRate, 2, 512, std::move(signal));
  }
  // The sender's state says "listening" from the start; its socket is bound a turn later. Until
  // then a peer's own socket could be given the same free port.
  bool waitListening(int port)
  {
    return waitFor([&] { return udpPortTaken(port) && out.state() == SrtOutput::kStateListening; });
  }

  // Reads one receiver's stream from its first message until it holds `pesCount` PES packets:
  // tables first, every continuity counter from 0, nothing wrong.
  template <typename Read>
  void expectFreshStream(Read read, int codec, int pesCount = 3)
  {
    TsChecker checker(codec == kPcm ? TsChecker::Codec::pcm : TsChecker::Codec::aac, kRate, 2,
                      TsChecker::kLearnFirstFrame);
    for (int i = 0; i < 200 && static_cast<int>(checker.pes().size()) < pesCount; ++i)
    {
      const std::vector<uint8_t> message = read();
      ASSERT_FALSE(message.empty()) << "the stream stopped after " << i << " messages";
      if (i == 0)
      {
        EXPECT_EQ(packetPid(message), 0);
        EXPECT_EQ(packetCounter(message), 0);
      }
      checker.message(message.data(), message.size());
    }
    EXPECT_GE(static_cast<int>(checker.pes().size()), pesCount);
    EXPECT_TRUE(checker.errors().empty()) << checker.summary();
  }

  // Waits until the process holds no more descriptors and threads than `base` (libsrt closes a
  // socket's resources a moment after srt_close), and checks that its heap has not grown.
  void expectBackTo(const ProcessCounts& base)
  {
    ProcessCounts now;
    const bool settled = waitFor(
        [&]
        {
          now = ProcessCounts::now();
          return now.files <= base.files && now.threads <= base.threads &&
                 now.heapKb - base.heapKb < kMaxGrowthKb;
        },
        std::chrono::milliseconds(15000));
    EXPECT_TRUE(settled) << "descriptors " << base.files << " -> " << now.files << ", threads "
                         << base.threads << " -> " << now.threads << ", heap " << base.heapKb
                         << " kB -> " << now.heapKb << " kB";
  }

  // The counts once libsrt has released what closed sockets held (it does so about once a
  // second): unchanged for kSettledFor, or what they are after 15 s.
  static ProcessCounts settled()
  {
    constexpr auto kSettledFor = std::chrono::milliseconds(1500);
    ProcessCounts last = ProcessCounts::now();
    auto since = std::chrono::steady_clock::now();
    waitFor(
        [&]
        {
          const ProcessCounts now = ProcessCounts::now();
          if (now.files != last.files || now.threads != last.threads)
          {
            last = now;
            since = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - since >= kSettledFor;
        },
        std::chrono::milliseconds(15000));
    return ProcessCounts::now();
  }
};

struct Loss
{
  const char* name;
  int codec;
  double share;
};

class SrtSoakLoss : public SrtSoak, public ::testing::WithParamInterface<Loss>
{
};

// ffmpeg calls our listener through a relay that loses a share of the datagrams both ways, at
// the default 200 ms latency: PCM arrives bit-exact and gapless at 24 bits, AAC decodes without
// a single error. A run that a loaded machine held up is made again, at most kAttempts times:
// one in which the sender counted a dropout (audio it could not take from its buffer in time, or
// a packet libsrt gave up as too late), or in which the receiver's libsrt says it dropped a
// packet whose repair came after its latency. A damaged stream that neither side accounts for
// always fails.
TEST_P(SrtSoakLoss, StreamCrossesALossyLinkIntact)
{
  const Loss& c = GetParam();
  const bool pcm = c.codec == kPcm;
  const int port = freeUdpPort();
  feed(pcm ? Feeder::Signal(&sawtooth) : Feeder::Signal{});
  out.run(settingsFor(Settings::kModeListener, c.codec, port, Settings::kDefaultLatencyMs));
  ASSERT_TRUE(waitListening(port));
  LossyRelay relay(port, c.share, 7);
  ASSERT_NE(relay.port(), 0);
  const std::string url =
      "srt://127.0.0.1:" + std::to_string(relay.port()) + "?mode=caller&latency=200000";
  constexpr double kSeconds = 4.0;
  constexpr int kAttempts = 3;
  const auto minFrames = static_cast<size_t>(kRate * (kSeconds - 0.2));

  // One receiver's run: "" when what it received is whole, else what was wrong.
  bool receiverDropped = false;
  const auto receive = [&]() -> std::string
  {
    int status = -1;
    std::string log;
    // A call whose handshake the relay lost is made again.
    for (int call = 0; call < 4; ++call)
    {
      std::filesystem::remove(path("ffmpeg.log"));
      PeerProcess ffmpeg({"ffmpeg", "-nostdin", "-v", "error", "-y", "-probesize", "32768", "-i",
                          url, "-t", std::to_string(kSeconds), "-f", pcm ? "s32le" : "f32le",
                          "-c:a", pcm ? "pcm_s32le" : "pcm_f32le", path("out.raw")},
                         "", path("ffmpeg.log"));
      status = ffmpeg.wait(std::chrono::milliseconds(30000));
      log = readText(path("ffmpeg.log"));
      if (log.find("Connection to srt://") == std::string::npos)
        break;
    }
    receiverDropped = log.find("RCV-DROPPED") != std::string::npos;
    if (status != 0 || !log.empty())
      return "ffmpeg ended with " + std::to_string(status) + ": " + log;
    const std::vector<uint8_t> bytes = readBytes(path("out.raw"));
    if (!pcm)
    {
      std::vector<float> samples(bytes.size() / sizeof(float));
      std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
      if (samples.size() / 2 < minFrames)
        return std::to_string(samples.size() / 2) + " frames";
      const ToneFit fit = fitTone(samples, 2, 0, kRate, Feeder::kToneHz, kRate, kRate / 4);
      if (std::abs(fit.amplitude - Feeder::kToneAmplitude) > Feeder::kToneAmplitude * 0.15)
        return "a tone of amplitude " + std::to_string(fit.amplitude);
      return "";
    }
    std::vector<int32_t> decoded(bytes.size() / sizeof(int32_t));
    std::memcpy(decoded.data(), bytes.data(), decoded.size() * sizeof(int32_t));
    const size_t frames = decoded.size() / 2;
    if (frames < minFrames)
      return std::to_string(frames) + " frames";
    // The stream opens with the silence the sender sends while its buffer fills; from the first
    // sound on, every frame is the next input frame.
    size_t start = 0;
    while (start < frames && decoded[2 * start] == 0 && decoded[2 * start + 1] == 0)
      ++start;
    if (start >= static_cast<size_t>(kRate * kBufferSeconds * 2))
      return std::to_string(start) + " frames of silence first";
    const long first = (decoded[2 * start] >> 8) + kSawPeriod / 2;
    for (size_t i = start; i < frames; ++i)
    {
      const long k = (first + static_cast<long>(i - start)) % kSawPeriod - kSawPeriod / 2;
      if (decoded[2 * i] >> 8 != k || decoded[2 * i + 1] >> 8 != -k - 1)
        return "frame " + std::to_string(i) + " is " + std::to_string(decoded[2 * i] >> 8) + ", " +
               std::to_string(decoded[2 * i + 1] >> 8) + " in place of " + std::to_string(k) +
               ", " + std::to_string(-k - 1);
    }
    return "";
  };

  std::string wrong;
  for (int attempt = 1; attempt <= kAttempts; ++attempt)
  {
    // A receiver that was held up may still hold the listener until SRT notices it has gone.
    ASSERT_TRUE(tests::waitFor([&] { return out.state() == SrtOutput::kStateListening; }));
    out.resetDropouts();
    wrong = receive();
    const int dropouts = out.dropouts();
    if (wrong.empty() || (dropouts == 0 && !receiverDropped))
      break;
    std::cerr << "attempt " << attempt << " held up: " << dropouts << " dropouts at the sender, "
              << (receiverDropped ? "a late packet dropped" : "nothing dropped")
              << " at the receiver (" << wrong << ")\n";
  }
  EXPECT_EQ(wrong, "");
  const double lost = static_cast<double>(relay.dropped()) /
                      static_cast<double>(relay.dropped() + relay.forwarded());
  EXPECT_GT(lost, c.share * 0.6);
  EXPECT_LT(lost, c.share * 1.4);
}

INSTANTIATE_TEST_SUITE_P(
    Links, SrtSoakLoss,
    ::testing::Values(Loss{"Pcm5Percent", kPcm, 0.05}, Loss{"Pcm10Percent", kPcm, 0.10},
                      Loss{"Aac5Percent", kAac, 0.05}, Loss{"Aac10Percent", kAac, 0.10}),
    [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

constexpr int kRounds = 20;
constexpr int kWarmRounds = 5;

class SrtSoakReturns : public SrtSoak, public ::testing::WithParamInterface<int>
{
};

// One receiver leaves and the next comes, 20 times in a row: each is served from a fresh stream
// (tables first, continuity counters from 0), and the process ends with the descriptors, threads
// and memory it had.
TEST_P(SrtSoakReturns, AReceiverThatLeavesAndReturnsIsServedEveryTime)
{
  const int mode = GetParam();
  const int port = freeUdpPort();
  feed();
  std::unique_ptr<ListeningReceiver> listening;
  if (mode == Settings::kModeCaller)
  {
    listening = std::make_unique<ListeningReceiver>(port);
    ASSERT_TRUE(listening->bound());
  }
  const ProcessCounts base = ProcessCounts::now();
  out.run(settingsFor(mode, kPcm, port, 20));
  // What the process holds while a receiver is served, once after the first rounds and once in
  // the last.
  ProcessCounts warm;
  ProcessCounts end;
  const auto snapshot = [&](int round)
  {
    if (round == kWarmRounds)
      warm = settled();
    else if (round == kRounds - 1)
      end = settled();
  };
  for (int round = 0; round < kRounds; ++round)
  {
    SCOPED_TRACE("round " + std::to_string(round));
    if (mode == Settings::kModeCaller)
    {
      ASSERT_TRUE(listening->accept());
      ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
      // The stream is read from the first message of the sender's live call: a call it gave up
      // on a loaded machine may wait in the backlog ahead of it.
      bool first = true;
      expectFreshStream(
          [&]
          {
            const bool wasFirst = std::exchange(first, false);
            return wasFirst ? listening->firstMessage() : listening->message();
          },
          kPcm);
      snapshot(round);
      listening->hangUp();
      ASSERT_TRUE(waitState(SrtOutput::kStateFailed));
      EXPECT_EQ(out.problem(), "The receiver went away. Calling again.");
      // The sender's 2 s wait before it calls again passes at once.
      turns.advance(SrtOutput::kRetrySeconds);
    }
    else
    {
      ASSERT_TRUE(waitListening(port));
      Receiver receiver;
      ASSERT_EQ(receiver.call(port), 0);
      ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
      expectFreshStream([&] { return receiver.message(); }, kPcm);
      snapshot(round);
    }
  }
  EXPECT_LE(end.files, warm.files);
  EXPECT_LE(end.threads, warm.threads);
  EXPECT_LT(end.heapKb - warm.heapKb, kMaxGrowthKb)
      << "heap " << warm.heapKb << " kB after round " << kWarmRounds << ", " << end.heapKb
      << " kB in the last (resident " << warm.residentKb << " kB, " << end.residentKb << " kB)";
  out.stop();
  listening.reset();
  expectBackTo(base);
}

INSTANTIATE_TEST_SUITE_P(Modes, SrtSoakReturns,
                         ::testing::Values(Settings::kModeListener, Settings::kModeCaller),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return info.param == Settings::kModeCaller ? "Caller" : "Listener"; });

// The output switched off and on 50 times while a receiver listens: every start calls it and
// gets a fresh stream, every stop leaves the stopped state, and no socket or thread is left.
TEST_F(SrtSoak, SwitchingTheOutputOffAndOnLeaksNothing)
{
  constexpr int kSwitches = 50;
  const int port = freeUdpPort();
  feed();
  ListeningReceiver listening(port);
  ASSERT_TRUE(listening.bound());
  const ProcessCounts base = ProcessCounts::now();
  for (int i = 0; i < kSwitches; ++i)
  {
    SCOPED_TRACE("switch " + std::to_string(i));
    out.run(settingsFor(Settings::kModeCaller, kAac, port, 20));
    ASSERT_TRUE(listening.accept());
    ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
    const std::vector<uint8_t> message = listening.firstMessage();
    ASSERT_EQ(message.size(), 1316u);
    EXPECT_EQ(packetPid(message), 0);
    EXPECT_EQ(packetCounter(message), 0);
    out.stop();
    EXPECT_EQ(out.state(), SrtOutput::kStateStopped);
    EXPECT_EQ(out.peer(), "");
    listening.hangUp();
  }
  EXPECT_EQ(out.problem(), "");
  EXPECT_FALSE(out.running());
  expectBackTo(base);
}

// A receiver that hangs for a while (its process stopped) and then reads again: the capture
// keeps its pace meanwhile (the host's render calls never wait for the network), the sender
// stays connected and counts what it could not deliver as dropouts, and once the receiver reads
// again the stream flows and the count stands still.
TEST_F(SrtSoak, AStalledReceiverCostsDropoutsAndTheStreamRecovers)
{
  // Well within libsrt's 5 s peer idle time-out.
  constexpr auto kStall = std::chrono::milliseconds(2500);
  const int port = freeUdpPort();
  feed();
  out.run(settingsFor(Settings::kModeListener, kPcm, port, 20));
  ASSERT_TRUE(waitListening(port));
  PeerProcess receiver({"srt-live-transmit", "-q",
                        "srt://127.0.0.1:" + std::to_string(port) + "?mode=caller&latency=20",
                        "file://con"},
                       path("received.ts"));
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  const auto received = [&]
  {
    return std::filesystem::file_size(path("received.ts"));
  };
  ASSERT_TRUE(waitFor([&] { return received() > 100000; }));
  const int before = out.dropouts();

  const long written = feeder->blocksWritten();
  const auto stallStart = std::chrono::steady_clock::now();
  receiver.freeze(true);
  std::this_thread::sleep_for(kStall);
  const double stalled =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stallStart).count();
  const long blocks = feeder->blocksWritten() - written;
  EXPECT_EQ(out.state(), SrtOutput::kStateConnected);
  const int during = out.dropouts();
  receiver.freeze(false);
  EXPECT_GT(static_cast<double>(blocks), 0.8 * stalled * kRate / 512) << "the capture lost pace";
  EXPECT_GT(during, before);

  // The receiver catches up, then the stream flows again without new dropouts.
  const std::uintmax_t resumedAt = received();
  ASSERT_TRUE(waitFor([&] { return received() > resumedAt + 100000; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int recovered = out.dropouts();
  // The stall is one run of losses: one dropout, two at most with one of the capture's own.
  EXPECT_LE(recovered - before, 2) << "counted per lost message";
  const std::uintmax_t flowing = received();
  ASSERT_TRUE(waitFor([&] { return received() > flowing + 300000; }));
  EXPECT_EQ(out.dropouts(), recovered);
  EXPECT_EQ(out.state(), SrtOutput::kStateConnected);
  receiver.interrupt(std::chrono::milliseconds(3000));
}

// A clean stop (the output switched off, or a change of settings) ends each receiver's stream
// with whole packets and a whole last PES, in both modes and both codecs, at a latency that
// leaves plenty in flight when the stop comes.
TEST_F(SrtSoak, ACleanStopEndsTheReceiversStreamWhole)
{
  const struct
  {
    int mode;
    int codec;
    bool byStop; // else by a change of settings
  } cases[] = {{Settings::kModeListener, kPcm, true},
               {Settings::kModeListener, kAac, false},
               {Settings::kModeCaller, kAac, true},
               {Settings::kModeCaller, kPcm, false}};
  feed();
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.codec) +
                 (c.byStop ? " stop" : " change"));
    const int port = freeUdpPort();
    const Settings settings = settingsFor(c.mode, c.codec, port, Settings::kDefaultLatencyMs);
    Receiver calling;
    std::unique_ptr<ListeningReceiver> listening;
    std::function<std::vector<uint8_t>()> read;
    if (c.mode == Settings::kModeCaller)
      listening = std::make_unique<ListeningReceiver>(port);
    out.run(settings);
    if (listening)
    {
      ASSERT_TRUE(listening->accept());
      // From the first message of the sender's live call (a call given up may wait before it).
      read = [&, first = true]() mutable
      {
        return std::exchange(first, false) ? listening->firstMessage() : listening->message();
      };
    }
    else
    {
      ASSERT_TRUE(waitListening(port));
      ASSERT_EQ(calling.call(port), 0);
      read = [&]
      {
        return calling.message();
      };
    }
    ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
    TsChecker checker(c.codec == kPcm ? TsChecker::Codec::pcm : TsChecker::Codec::aac, kRate, 2,
                      TsChecker::kLearnFirstFrame);
    for (int i = 0; i < 40; ++i)
    {
      const std::vector<uint8_t> message = read();
      ASSERT_FALSE(message.empty());
      checker.message(message.data(), message.size());
    }
    // The call returns at once and the sender plays out on its own what the receiver still
    // holds; the receiver goes on reading meanwhile, as a real one does: everything up to the end
    // of the connection, then nothing (bounded by the messages a few seconds hold).
    if (c.byStop)
      out.stop();
    else
    {
      Settings changed = settings;
      changed.latency = Settings::kDefaultLatencyMs + 1;
      out.run(changed);
    }
    int messages = 0;
    for (std::vector<uint8_t> message = read(); !message.empty() && messages < 5000;
         message = read(), ++messages)
      checker.message(message.data(), message.size());
    checker.finish();
    EXPECT_GT(messages, 0);
    EXPECT_TRUE(checker.errors().empty()) << checker.summary();
    out.stop();
  }
}

} // namespace
} // namespace orvane::srt::test
