// Our ADTS stream against the real peers: ffprobe names the codec, profile, rate and channels, and
// ffmpeg's own AAC decoder turns the stream back into audio that we compare with what went in.
#include "orvane/srt/AacEncoder.h"
#include "orvane/srt/Adts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvane::srt
{
namespace
{

constexpr int kBlockMs = 10;
constexpr double kToneHz = 1000.0;
constexpr double kLevel = 0.5;
constexpr int kSeconds = 2;
constexpr double kToneSeconds = 1.5;
constexpr int kKbps = 128;

// Runs a program (no shell) and returns its standard output; `status` gets its exit status.
std::string run(const std::vector<std::string>& args, int& status)
{
  int fds[2];
  if (pipe(fds) != 0)
  {
    status = -1;
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (const std::string& a : args)
  {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[65536];
  ssize_t n = 0;
  while (spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0)
  {
    out.append(buffer, size_t(n));
  }
  close(fds[0]);
  status = -1;
  if (spawned == 0)
  {
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  return out;
}

// The input: 1 kHz from the first frame for 1.5 s, then silence; the right channel in opposite
// phase, so that swapped channels cannot pass. Its onset and its end make the true delay the
// only lag at which the decoded tone overlaps the input whole.
double toneAt(int channel, int frame, int rate)
{
  if (frame >= int(kToneSeconds * rate))
  {
    return 0.0;
  }
  const double level = channel == 0 ? kLevel : -kLevel;
  return level * std::sin(2.0 * std::numbers::pi * kToneHz * frame / rate);
}

// Encodes `seconds` of the tone in 10 ms blocks, as the sender does, and frames every packet as
// the chain's sink does.
std::vector<uint8_t> adtsStream(int rate, int channels, int kbps, int seconds)
{
  std::string error;
  auto encoder = AacEncoder::create(rate, channels, kbps, error);
  EXPECT_NE(encoder, nullptr) << error;
  std::vector<uint8_t> stream;
  if (!encoder)
  {
    return stream;
  }
  const auto sink = [&](const uint8_t* packet, size_t length)
  {
    AdtsHeader header;
    ASSERT_TRUE(makeAdtsHeader(rate, channels, length, header));
    stream.insert(stream.end(), header.begin(), header.end());
    stream.insert(stream.end(), packet, packet + length);
  };
  const int blockFrames = rate * kBlockMs / 1000;
  std::vector<float> block(size_t(blockFrames * channels));
  for (int start = 0; start < rate * seconds; start += blockFrames)
  {
    for (int i = 0; i < blockFrames; ++i)
    {
      for (int c = 0; c < channels; ++c)
      {
        block[size_t(i * channels + c)] = float(toneAt(c, start + i, rate));
      }
    }
    encoder->encode(block.data(), blockFrames, sink);
  }
  return stream;
}

class AacDecode : public testing::Test
{
protected:
  void SetUp() override
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-aac-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    mDir = pattern;
  }
  void TearDown() override
  {
    std::error_code ignored;
    std::filesystem::remove_all(mDir, ignored);
  }
  std::string write(const std::vector<uint8_t>& bytes, const std::string& name)
  {
    const auto path = mDir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  std::filesystem::path mDir;
};

// Lag of `decoded` (one channel) behind the input at the peak of their cross-correlation.
int bestLag(const std::vector<double>& input, const std::vector<double>& decoded, int maxLag)
{
  int best = 0;
  double bestScore = -1e300;
  for (int lag = 0; lag <= maxLag; ++lag)
  {
    double score = 0;
    for (size_t i = 0; i + size_t(lag) < decoded.size() && i < input.size(); ++i)
    {
      score += input[i] * decoded[i + size_t(lag)];
    }
    if (score > bestScore)
    {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

TEST_F(AacDecode, PeersDecodeOurStreamAsAacLcWithTheToneIntact)
{
  struct Case
  {
    int rate;
    int channels;
  };
  const Case cases[] = {{48000, 2}, {48000, 1}, {44100, 2}, {44100, 1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch");
    const std::string path =
        write(adtsStream(c.rate, c.channels, kKbps, kSeconds),
              "tone-" + std::to_string(c.rate) + "-" + std::to_string(c.channels) + ".aac");

    int status = 0;
    const std::string probe = run({"ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_name,profile,sample_rate,channels", "-of",
                                   "default=noprint_wrappers=1", path},
                                  status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(probe.find("codec_name=aac\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=LC\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=" + std::to_string(c.rate) + "\n"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("channels=" + std::to_string(c.channels) + "\n"), std::string::npos)
        << probe;

    const std::string raw = run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "f32le",
                                 "-acodec", "pcm_f32le", "pipe:1"},
                                status);
    ASSERT_EQ(status, 0);
    const size_t decodedFrames = raw.size() / sizeof(float) / size_t(c.channels);
    const size_t packets = size_t(c.rate * kSeconds / 1024 - 1);
    EXPECT_EQ(decodedFrames, packets * 1024);

    for (int ch = 0; ch < c.channels; ++ch)
    {
      SCOPED_TRACE(testing::Message() << "channel " << ch);
      std::vector<double> input(size_t(c.rate * kSeconds));
      for (size_t i = 0; i < input.size(); ++i)
      {
        input[i] = toneAt(ch, int(i), c.rate);
      }
      std::vector<double> decoded(decodedFrames);
      for (size_t i = 0; i < decodedFrames; ++i)
      {
        float sample = 0;
        std::memcpy(&sample, raw.data() + (i * size_t(c.channels) + size_t(ch)) * sizeof(float),
                    sizeof sample);
        decoded[i] = sample;
      }
      const int lag = bestLag(input, decoded, 4096);
      EXPECT_GE(lag, 1024);
      EXPECT_LE(lag, 2048);

      // Signal to error over the steady tone, away from its onset and its end.
      double signal = 0;
      double noise = 0;
      const size_t toneEnd = size_t(kToneSeconds * c.rate);
      for (size_t i = 4096; i + 4096 < toneEnd; ++i)
      {
        const double e = decoded[i + size_t(lag)] - input[i];
        signal += input[i] * input[i];
        noise += e * e;
      }
      ASSERT_GT(signal, 0.0);
      const double snr = 10.0 * std::log10(signal / std::max(noise, 1e-30));
      EXPECT_GE(snr, 30.0) << "lag " << lag;
      RecordProperty("snr_" + std::to_string(c.rate) + "_" + std::to_string(c.channels) + "_" +
                         std::to_string(ch),
                     std::to_string(snr));
    }
  }
}

} // namespace
} // namespace orvane::srt
