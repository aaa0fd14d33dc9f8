// The SRT sender against real peers on loopback: ffmpeg and ffprobe calling our listener or
// listening for our call, srt-live-transmit as a listener. They decide whether the stream is
// right: codec, rate, channels, bit rate and the decoded tone; encryption and stream ids; a
// receiver that leaves and comes back gets a fresh stream.
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/PeerProcess.h"
#include "tests/orvane/srt/sender/SenderFixture.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>

namespace orvane::srt::test
{
namespace
{

// ffmpeg 5.1 takes the passphrase and stream id of an srt:// URL undecoded: these need no escapes.
const std::string kPassphrase = "correct-horse-battery";
constexpr double kToneAmplitude = Feeder::kToneAmplitude;
constexpr double kBufferSeconds = 0.5;
constexpr double kFillMargin = 0.1;
constexpr int kFeedBlock = 512;
// What a capture holds before its peer is stopped: twenty messages (a second of AAC), enough for
// ffprobe to name the codec.
constexpr std::uintmax_t kCaptureBytes = 20 * 1316;
// Ports tried for a peer that listens, each free a moment before.
constexpr int kPortAttempts = 20;

Settings senderSettings(int mode, int codec, int port)
{
  Settings s;
  s.mode = mode;
  s.codec = codec;
  s.port = port;
  s.latency = 20;
  if (mode == Settings::kModeCaller)
    s.host = "127.0.0.1";
  return s;
}

// The receivers drop nothing that comes late on a loaded machine (tlpktdrop=0): what they write
// is the stream as it was sent, from its start.
std::string callerUrl(int port, const std::string& extra = "")
{
  return "srt://127.0.0.1:" + std::to_string(port) + "?mode=caller&latency=20000&tlpktdrop=0" +
         extra;
}

// ffmpeg listening for our call, with our passphrase, for at most thirty seconds.
std::string passphraseListenerUrl(int port)
{
  return "srt://127.0.0.1:" + std::to_string(port) +
         "?mode=listener&latency=20000&tlpktdrop=0&listen_timeout=30000000&passphrase=" +
         kPassphrase + "&pbkeylen=16";
}

// srt-live-transmit calling our listener, or listening for our call, writing what it gets.
std::string liveTransmitUrl(const std::string& where, int port, const std::string& mode)
{
  return "srt://" + where + ":" + std::to_string(port) + "?mode=" + mode +
         "&latency=20&tlpktdrop=false";
}

class SrtOutputE2e : public SenderFixture
{
protected:
  // The feeder plays as a host would, but on a loaded machine its thread may be held up for longer
  // than the default buffer; a buffer of half a second keeps such a pause from becoming a dropout
  // (silence in the decoded tone, small frames in the bit rate).
  void feed(double rate = 48000.0, int channels = 2)
  {
    out.input().setDelaySeconds(kBufferSeconds);
    feeder = std::make_unique<Feeder>(out.input(), rate, channels, kFeedBlock);
    feedRate = rate;
  }
  // The sender plays silence from its start until its buffer has filled: waits until the feeder
  // has played that long, and a little more, after a listening sender started, so that a receiver
  // calling now gets the tone from the stream's start.
  bool waitPastTheFill()
  {
    const long from = feeder->blocksWritten();
    const auto blocks =
        static_cast<long>(std::ceil((kBufferSeconds + kFillMargin) * feedRate / kFeedBlock));
    return waitFor([&] { return feeder->blocksWritten() - from >= blocks; });
  }
  // ffmpeg reading `seconds` from `url` into a transport stream file, packets as they came. ffmpeg
  // probes the payload of a 'BSSD' stream before it trusts the descriptor, by default through 5 MB
  // (15 s of 302M); a small probe size starts it at once.
  std::unique_ptr<PeerProcess> ffmpegReceive(const std::string& url, double seconds,
                                             const std::string& file)
  {
    return std::make_unique<PeerProcess>(std::vector<std::string>{
        "ffmpeg", "-nostdin", "-v", "error", "-y", "-probesize", "32768", "-i", url, "-t",
        std::to_string(seconds), "-map", "0", "-c", "copy", "-f", "mpegts", path(file)});
  }

  std::map<std::string, std::string> probeStream(const std::string& file)
  {
    const std::string text =
        capture({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                 "stream=codec_name,sample_rate,channels", "-of", "default=nw=1", path(file)},
                path(file + ".probe"));
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      if (const auto eq = line.find('='); eq != std::string::npos)
        fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
  }

  // AAC payload bit rate in kbit/s over the file's packets.
  double aacKbps(const std::string& file, int rate)
  {
    const std::string text = capture({"ffprobe", "-v", "error", "-select_streams", "a:0",
                                      "-show_entries", "packet=size", "-of", "csv=p=0", path(file)},
                                     path(file + ".packets"));
    std::istringstream lines(text);
    double bytes = 0.0;
    int packets = 0;
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      {
        bytes += std::stod(line);
        ++packets;
      }
    return packets == 0 ? 0.0 : bytes * 8.0 / (packets * 1024.0 / rate) / 1000.0;
  }

  std::vector<float> decode(const std::string& file)
  {
    capture({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path(file), "-f", "f32le", "-c:a",
             "pcm_f32le", path(file + ".raw")},
            path(file + ".log"));
    const std::vector<uint8_t> bytes = readBytes(path(file + ".raw"));
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
  }

  // The decoded capture holds the tone from `silenceSeconds` on, and after its first 0.4 s.
  void expectTone(const std::string& file, int rate, int channels, double maxResidual,
                  double silenceSeconds = 0.0)
  {
    const std::vector<float> samples = decode(file);
    const auto skip = static_cast<size_t>(rate * (silenceSeconds + 0.4));
    const auto count = static_cast<size_t>(rate * 0.25);
    ASSERT_GE(samples.size() / static_cast<size_t>(channels), skip + count);
    for (int c = 0; c < channels; ++c)
    {
      const ToneFit fit = fitTone(samples, channels, c, rate, Feeder::kToneHz, skip, count);
      EXPECT_NEAR(fit.amplitude, kToneAmplitude, kToneAmplitude * 0.15) << "channel " << c;
      EXPECT_LT(fit.residualRms, kToneAmplitude * maxResidual) << "channel " << c;
    }
  }

  // A peer that `start` starts listening on `port`, a port that was free a moment ago: when
  // another program took it first, the peer cannot bind it and ends, and another port is tried.
  // Null when no port could be had.
  static std::unique_ptr<PeerProcess>
  listeningPeer(int& port, const std::function<std::unique_ptr<PeerProcess>(int port)>& start)
  {
    for (int attempt = 0; attempt < kPortAttempts; ++attempt)
    {
      port = freeUdpPort();
      auto peer = start(port);
      if (waitFor([&] { return udpPortTaken(port) || peer->ended(); }) && !peer->ended())
        return peer;
    }
    return nullptr;
  }
  // ffmpeg listening with our passphrase for our call, for `seconds` of stream into `file`.
  std::unique_ptr<PeerProcess> ffmpegListening(int& port, double seconds, const std::string& file)
  {
    return listeningPeer(port, [&](int at)
                         { return ffmpegReceive(passphraseListenerUrl(at), seconds, file); });
  }
  // Waits until the capture `file` holds at least `bytes`.
  bool waitCaptured(const std::string& file, std::uintmax_t bytes)
  {
    return waitFor(
        [&]
        {
          std::error_code error;
          const std::uintmax_t size = std::filesystem::file_size(path(file), error);
          return !error && size >= bytes;
        });
  }

  // Transport packets of a raw capture: (pid, continuity counter) of the first packet of each pid.
  static std::map<int, int> firstCounters(const std::vector<uint8_t>& ts)
  {
    std::map<int, int> first;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
    {
      if (ts[at] != 0x47)
        break;
      const int pid = ((ts[at + 1] & 0x1F) << 8) | ts[at + 2];
      first.emplace(pid, ts[at + 3] & 0x0F);
    }
    return first;
  }

  double feedRate = 48000.0;
};

struct Format
{
  const char* name;
  int codec;
  int bitrate;
  int channels;
  double hostRate;
  const char* codecName;
  int streamRate;
  int streamChannels;
  int kbps; // 0 for PCM
};

class SrtOutputFormats : public SrtOutputE2e, public ::testing::WithParamInterface<Format>
{
};

// Our listener, ffmpeg calling: every codec setting, both input layouts and both usual host
// rates come out as ffprobe names them and decode to the tone that went in.
TEST_P(SrtOutputFormats, FfmpegCallingOurListenerDecodesTheTone)
{
  const Format& f = GetParam();
  feed(f.hostRate, f.channels);
  Settings s = senderSettings(Settings::kModeListener, f.codec, 0);
  s.bitrate = f.bitrate;
  const int port = listenOnFreePort(out, s);
  ASSERT_NE(port, 0) << out.problem();
  ASSERT_TRUE(waitPastTheFill());
  auto ffmpeg = ffmpegReceive(callerUrl(port), 1.5, "cap.ts");
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  EXPECT_EQ(ffmpeg->wait(::tests::kLoadedMachineWait), 0);

  auto stream = probeStream("cap.ts");
  EXPECT_EQ(stream["codec_name"], f.codecName);
  EXPECT_EQ(stream["sample_rate"], std::to_string(f.streamRate));
  EXPECT_EQ(stream["channels"], std::to_string(f.streamChannels));
  if (f.kbps > 0)
  {
    EXPECT_NEAR(aacKbps("cap.ts", f.streamRate), f.kbps, f.kbps * 0.2);
  }
  expectTone("cap.ts", f.streamRate, f.streamChannels, f.kbps > 0 ? 0.1 : 0.01);
}

const int kAac = Settings::kCodecAac;
const int kPcm = Settings::kCodecPcm;
INSTANTIATE_TEST_SUITE_P(
    Codecs, SrtOutputFormats,
    ::testing::Values(Format{"Pcm48Stereo", kPcm, 0, 2, 48000.0, "s302m", 48000, 2, 0},
                      Format{"Pcm44Mono", kPcm, 0, 1, 44100.0, "s302m", 48000, 2, 0},
                      Format{"AacAutoStereo", kAac, 0, 2, 48000.0, "aac", 48000, 2, 192},
                      Format{"AacAutoMono44", kAac, 0, 1, 44100.0, "aac", 44100, 1, 96},
                      Format{"Aac96Stereo44", kAac, 96, 2, 44100.0, "aac", 44100, 2, 96},
                      Format{"Aac128Stereo", kAac, 128, 2, 48000.0, "aac", 48000, 2, 128},
                      Format{"Aac160Mono", kAac, 160, 1, 48000.0, "aac", 48000, 1, 160},
                      Format{"Aac192Stereo", kAac, 192, 2, 48000.0, "aac", 48000, 2, 192}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

TEST_F(SrtOutputE2e, OurListenerWithPassphraseAndStreamIdAdmitsOnlyTheRightCaller)
{
  feed();
  Settings s = senderSettings(Settings::kModeListener, kAac, 0);
  s.passphrase = kPassphrase;
  s.streamId = "studio/feed-1";
  const int port = listenOnFreePort(out, s);
  ASSERT_NE(port, 0) << out.problem();
  ASSERT_TRUE(waitPastTheFill());
  const std::string right = "&passphrase=correct-horse-battery&pbkeylen=16";
  const std::vector<std::string> refused = {
      "&streamid=studio/feed-1",
      "&passphrase=wrong-horse-battery&pbkeylen=16&streamid=studio/feed-1",
      right + "&streamid=studio/feed-2", right};
  for (const std::string& wrong : refused)
  {
    SCOPED_TRACE(wrong);
    auto ffmpeg = ffmpegReceive(callerUrl(port, wrong), 1.0, "refused.ts");
    EXPECT_NE(ffmpeg->wait(::tests::kLoadedMachineWait), 0);
    EXPECT_EQ(out.state(), SrtOutput::kStateListening);
  }
  auto ffmpeg = ffmpegReceive(callerUrl(port, right + "&streamid=studio/feed-1"), 1.5, "cap.ts");
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  EXPECT_EQ(ffmpeg->wait(::tests::kLoadedMachineWait), 0);
  EXPECT_EQ(probeStream("cap.ts")["codec_name"], "aac");
  expectTone("cap.ts", 48000, 2, 0.1);
  EXPECT_EQ(out.problem().find(kPassphrase), std::string::npos);
}

TEST_F(SrtOutputE2e, OurCallerToAnFfmpegListenerWithPassphrase)
{
  feed(44100.0, 2);
  int port = 0;
  auto ffmpeg = ffmpegListening(port, 1.5, "cap.ts");
  ASSERT_TRUE(ffmpeg) << "ffmpeg did not listen";
  Settings s = senderSettings(Settings::kModeCaller, kPcm, port);
  s.passphrase = kPassphrase;
  s.streamId = "feed";
  out.run(s);
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  EXPECT_EQ(out.peer(), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(ffmpeg->wait(::tests::kLoadedMachineWait), 0);
  auto stream = probeStream("cap.ts");
  EXPECT_EQ(stream["codec_name"], "s302m");
  EXPECT_EQ(stream["sample_rate"], "48000");
  // Our call comes while the sender's buffer fills: the stream starts with that silence.
  expectTone("cap.ts", 48000, 2, 0.01, kBufferSeconds);
}

TEST_F(SrtOutputE2e, OurCallerWithAWrongOrNoPassphraseIsRefusedByFfmpeg)
{
  struct Case
  {
    std::string ours;
    int reason;
  };
  feed();
  for (const Case& c : {Case{"wrong-horse-battery", SRT_REJ_BADSECRET}, Case{"", SRT_REJ_UNSECURE}})
  {
    int port = 0;
    auto ffmpeg = ffmpegListening(port, 1.0, "refused.ts");
    ASSERT_TRUE(ffmpeg) << "ffmpeg did not listen";
    Settings s = senderSettings(Settings::kModeCaller, kPcm, port);
    s.passphrase = c.ours;
    out.run(s);
    ASSERT_TRUE(waitState(SrtOutput::kStateFailed));
    EXPECT_EQ(out.problem(),
              std::string("Refused by 127.0.0.1: ") + srt_rejectreason_str(c.reason) + ".");
    if (!c.ours.empty())
    {
      EXPECT_EQ(out.problem().find(c.ours), std::string::npos);
    }
    out.stop();
  }
}

// A second caller is refused while one is served; when the first goes, the next is served at
// once with a stream of its own (tables and counters from 0). The first caller stays until this
// test hangs it up, so a second one that a loaded machine starts late still finds it there.
TEST_F(SrtOutputE2e, OurListenerRefusesASecondCallerAndServesTheNextAtOnce)
{
  feed();
  const int port = listenOnFreePort(out, senderSettings(Settings::kModeListener, kPcm, 0));
  ASSERT_NE(port, 0) << out.problem();
  Receiver first;
  ASSERT_EQ(first.call(port), 0);
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  auto second = ffmpegReceive(callerUrl(port), 1.0, "second.ts");
  EXPECT_NE(second->wait(::tests::kLoadedMachineWait), 0);
  EXPECT_FALSE(first.message().empty()) << "the first caller lost its stream to the second";
  EXPECT_EQ(out.state(), SrtOutput::kStateConnected);
  first.hangUp();
  ASSERT_TRUE(waitState(SrtOutput::kStateListening));

  // With the sender's time standing still, a delay before the next caller would never end.
  turns.hold();
  PeerProcess next(
      {"srt-live-transmit", "-q", liveTransmitUrl("127.0.0.1", port, "caller"), "file://con"},
      path("next.ts"));
  EXPECT_TRUE(waitState(SrtOutput::kStateConnected)) << "the next caller waited for time to pass";
  turns.resume();
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  ASSERT_TRUE(waitCaptured("next.ts", kCaptureBytes));
  next.interrupt(::tests::kLoadedMachineWait);
  const auto counters = firstCounters(readBytes(path("next.ts")));
  ASSERT_EQ(counters.count(0x0000), 1u);
  EXPECT_EQ(counters.at(0x0000), 0);
  ASSERT_EQ(counters.count(0x0100), 1u);
  EXPECT_EQ(counters.at(0x0100), 0);
  EXPECT_EQ(probeStream("next.ts")["codec_name"], "s302m");
}

TEST_F(SrtOutputE2e, OurCallerCallsSrtLiveTransmitAgainWhenItComesBack)
{
  int port = 0;
  feed();
  auto receiver = listeningPeer(port,
                                [&](int at)
                                {
                                  return std::make_unique<PeerProcess>(
                                      std::vector<std::string>{"srt-live-transmit", "-q", "-a:no",
                                                               liveTransmitUrl("", at, "listener"),
                                                               "file://con"},
                                      path("one.ts"));
                                });
  ASSERT_TRUE(receiver) << "srt-live-transmit did not listen";
  const std::string listen = liveTransmitUrl("", port, "listener");
  out.run(senderSettings(Settings::kModeCaller, kAac, port));
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  ASSERT_TRUE(waitCaptured("one.ts", kCaptureBytes));
  // The sender cannot notice the receiver gone before it is stopped: the next call comes two
  // seconds after this at the earliest, however late this thread sees the failure.
  const auto gone = std::chrono::steady_clock::now();
  receiver->interrupt(::tests::kLoadedMachineWait);
  ASSERT_TRUE(waitState(SrtOutput::kStateFailed));
  EXPECT_EQ(out.problem(), "The receiver went away. Calling again.");

  receiver = std::make_unique<PeerProcess>(
      std::vector<std::string>{"srt-live-transmit", "-q", "-a:no", listen, "file://con"},
      path("two.ts"));
  ASSERT_TRUE(waitState(SrtOutput::kStateConnected));
  EXPECT_GE(std::chrono::steady_clock::now() - gone, std::chrono::milliseconds(1900));
  ASSERT_TRUE(waitCaptured("two.ts", kCaptureBytes));
  receiver->interrupt(::tests::kLoadedMachineWait);
  const auto counters = firstCounters(readBytes(path("two.ts")));
  ASSERT_EQ(counters.count(0x0000), 1u);
  EXPECT_EQ(counters.at(0x0000), 0);
  EXPECT_EQ(probeStream("two.ts")["codec_name"], "aac");
  EXPECT_EQ(probeStream("one.ts")["codec_name"], "aac");
}

} // namespace
} // namespace orvane::srt::test
