// The chain's transport stream as ffprobe and ffmpeg read it: program, names, PIDs, codec
// parameters, time stamps, and the decoded 302M audio against the input.
#include "orvane/srt/Chain.h"
#include "orvane/srt/Smpte302m.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::srt
{
namespace
{

// A refused message here means the file stream has gone bad after the write.
class FileSink : public MessageSink
{
public:
  explicit FileSink(const std::string& path)
      : mOut(path, std::ios::binary)
  {
  }
  bool send(const uint8_t* data, std::size_t length) override
  {
    mOut.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    return static_cast<bool>(mOut);
  }

private:
  std::ofstream mOut;
};

// Returns the command's standard output, or an empty string if popen fails. The exit status is
// dropped.
std::string capture(const std::string& command)
{
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

class ChainE2e : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the new directory's path.
    char pattern[] = "/tmp/orvane-chain-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Writes `seconds` of noise-like audio through a fresh chain; returns the planar input.
  std::vector<std::vector<float>> write(const std::string& name, int codec, int rate, int channels,
                                        double seconds, const std::string& service = "Orvane")
  {
    Chain chain;
    Settings s;
    s.codec = codec;
    s.serviceName = service;
    std::string error;
    // configure and restart must both succeed before any block is pushed.
    EXPECT_TRUE(chain.configure(s, rate, channels, error)) << error;
    EXPECT_TRUE(chain.restart(error)) << error;
    FileSink sink(dir + "/" + name);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> dist(-0.7f, 0.7f);
    // Two planes are always filled and returned, even for a mono chain, because the block holds
    // two planes kBlockStride apart.
    std::vector<std::vector<float>> input(2);
    std::vector<float> block(2 * Chain::kBlockStride);
    // Blocks are 10 ms long. At 44100 Hz that is 441 frames, and 2.0 seconds makes 200 blocks.
    const int frames = rate / 100;
    const long blocks = std::lround(seconds * 100);
    for (long b = 0, p = 0; b < blocks; ++b)
    {
      for (int i = 0; i < frames; ++i, ++p)
        for (int c = 0; c < 2; ++c)
        {
          // Channel 0 carries 440 Hz and channel 1 carries 660 Hz at 0.4. Noise of at most ±0.07
          // from the fixed seed 11 keeps peaks under 0.47, so no sample clips.
          const float tone =
              static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * (440 + 220 * c) * p / rate));
          block[c * Chain::kBlockStride + i] = tone + 0.1f * dist(gen);
          input[c].push_back(block[c * Chain::kBlockStride + i]);
        }
      chain.pushBlock(block.data(), frames, true, sink);
    }
    // Without flush, whatever is still pending in the chain would never reach the file.
    chain.flush(sink);
    return input;
  }

  std::string probe(const std::string& name, const std::string& what)
  {
    // Standard error is folded into the result, so any probe error shows up in the text that is
    // checked.
    return capture("ffprobe -v error " + what + " -of flat '" + dir + "/" + name + "' 2>&1");
  }

  std::string dir;
};

bool has(const std::string& text, const std::string& line)
{
  // The trailing newline stops a value from matching as the prefix of a longer one.
  return text.find(line + "\n") != std::string::npos;
}

TEST_F(ChainE2e, PcmStreamProbesAsOneProgramOfS302m)
{
  write("pcm.ts", Settings::kCodecPcm, 44100, 2, 2.0, "Studio B");
  const std::string programs = probe("pcm.ts", "-show_programs");
  EXPECT_TRUE(has(programs, "programs.program.0.program_num=1")) << programs;
  EXPECT_TRUE(has(programs, "programs.program.0.pmt_pid=4096")) << programs;
  EXPECT_TRUE(has(programs, "programs.program.0.pcr_pid=256")) << programs;
  EXPECT_TRUE(has(programs, "programs.program.0.tags.service_name=\"Studio B\"")) << programs;
  EXPECT_TRUE(has(programs, "programs.program.0.tags.service_provider=\"Telmarro\"")) << programs;
  const std::string streams = probe("pcm.ts", "-show_streams");
  EXPECT_TRUE(has(streams, "streams.stream.0.codec_name=\"s302m\"")) << streams;
  // The input is 44100 Hz, yet the 302M stream reports 48000, so the chain resamples it.
  EXPECT_TRUE(has(streams, "streams.stream.0.sample_rate=\"48000\"")) << streams;
  EXPECT_TRUE(has(streams, "streams.stream.0.channels=2")) << streams;
  EXPECT_TRUE(has(streams, "streams.stream.0.bits_per_raw_sample=\"24\"")) << streams;
  EXPECT_TRUE(has(streams, "streams.stream.0.id=\"0x100\"")) << streams;

  std::istringstream packets(capture("ffprobe -v error -select_streams a -show_entries "
                                     "packet=pts -of default=nw=1:nk=1 '" +
                                     dir + "/pcm.ts'"));
  std::vector<long> pts;
  for (long value = 0; packets >> value;)
    pts.push_back(value);
  // Two seconds yields about 200 packets, so at least 190 must be present.
  ASSERT_GE(pts.size(), 190u);
  for (std::size_t i = 0; i < pts.size(); ++i)
    ASSERT_EQ(pts[i], 9000 + 900 * static_cast<long>(i)) << i;
}

TEST_F(ChainE2e, AacStreamsProbeAsLowComplexity)
{
  const struct
  {
    int rate, channels;
  } cases[] = {{48000, 2}, {48000, 1}, {44100, 2}, {44100, 1}};
  for (const auto& c : cases)
  {
    const std::string name = "aac" + std::to_string(c.rate) + "-" + std::to_string(c.channels);
    write(name, Settings::kCodecAac, c.rate, c.channels, 1.0);
    const std::string streams = probe(name, "-show_streams");
    EXPECT_TRUE(has(streams, "streams.stream.0.codec_name=\"aac\"")) << streams;
    EXPECT_TRUE(has(streams, "streams.stream.0.profile=\"LC\"")) << streams;
    EXPECT_TRUE(has(streams, "streams.stream.0.sample_rate=\"" + std::to_string(c.rate) + "\""))
        << streams;
    EXPECT_TRUE(has(streams, "streams.stream.0.channels=" + std::to_string(c.channels))) << streams;
    const std::string programs = probe(name, "-show_programs");
    EXPECT_TRUE(has(programs, "programs.program.0.tags.service_name=\"Orvane\"")) << programs;
  }
}

// A stream that ends cleanly ends with whole packets and a whole last PES: ffmpeg reads it to
// the end without a word, whatever share of a message was waiting when it ended.
TEST_F(ChainE2e, FfmpegReadsACleanlyEndedStreamToTheEndWithoutAnError)
{
  const struct
  {
    int codec;
    double seconds;
  } cases[] = {{Settings::kCodecPcm, 1.01}, {Settings::kCodecPcm, 1.05},
               {Settings::kCodecPcm, 1.23}, {Settings::kCodecAac, 1.0},
               {Settings::kCodecAac, 1.2},  {Settings::kCodecAac, 1.3}};
  for (const auto& c : cases)
  {
    const std::string name = "end" + std::to_string(c.codec) + "-" + std::to_string(c.seconds);
    write(name, c.codec, 48000, 2, c.seconds);
    // 1316 bytes is seven 188-byte TS packets. A size that is not a multiple of it shows that the
    // last message was a short one written by flush.
    EXPECT_NE(std::filesystem::file_size(dir + "/" + name) % 1316, 0u) << name;
    const std::string log = capture("ffmpeg -nostdin -v error -probesize 32768 -i '" + dir + "/" +
                                    name + "' -f null - 2>&1");
    // Any line ffmpeg prints at error level fails the case, including one about a cut-off packet
    // or PES.
    EXPECT_EQ(log, "") << name;
  }
}

// At 48 kHz nothing is resampled, so what ffmpeg decodes is the input quantised to 24 bits.
TEST_F(ChainE2e, Decoded302mEqualsTheInputQuantisedTo24Bits)
{
  const auto input = write("exact.ts", Settings::kCodecPcm, 48000, 2, 2.0);
  const std::string raw = dir + "/exact.s32";
  // Decoded to signed 32-bit, each 24-bit sample sits in the top 24 bits, so shifting right by 8
  // recovers it.
  capture("ffmpeg -v fatal -y -i '" + dir + "/exact.ts' -f s32le -c:a pcm_s32le '" + raw + "'");
  std::ifstream in(raw, std::ios::binary);
  std::vector<int32_t> decoded(std::filesystem::file_size(raw) / 4);
  in.read(reinterpret_cast<char*>(decoded.data()),
          static_cast<std::streamsize>(decoded.size() * 4));
  // The minimum is 2 channels × 480 frames × 190 blocks of 10 ms.
  ASSERT_GE(decoded.size(), 2u * 480u * 190u);
  for (std::size_t i = 0; i < decoded.size() / 2; ++i)
    for (int c = 0; c < 2; ++c)
      ASSERT_EQ(decoded[2 * i + c] >> 8, Smpte302m::toSample(input[c][i]))
          << "frame " << i << " channel " << c;
}

} // namespace
} // namespace orvane::srt
