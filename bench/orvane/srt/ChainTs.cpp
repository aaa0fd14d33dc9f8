// orvane-chain-ts: runs the SRT sender's muxer chain from a raw file of interleaved 32-bit float
// audio to a transport stream file, as the sender thread would in 10 ms blocks, for measuring the
// chain's CPU time against other tools doing the same job.
//   orvane-chain-ts --rate HZ --channels 1|2 --codec pcm|aac [--kbps N] IN.f32 OUT.ts
#include "orvane/srt/Chain.h"
#include "orvane/stream/FeedPump.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using orvane::stream::FeedPump;

constexpr int kBlocksPerSecond = static_cast<int>(FeedPump::kBlocksPerSecond);
constexpr int kMaxChannels = 2;
// The output's buffer, as big as ffmpeg's own I/O buffers give or take: a write every few
// blocks, and the buffer stays in cache. The input is read 16 blocks (about 56 KB) at a time.
constexpr std::size_t kFileBuffer = 64 << 10;
constexpr std::size_t kBlocksPerRead = 16;

class FileSink : public orvane::srt::MessageSink
{
public:
  explicit FileSink(std::FILE* file)
      : mFile(file)
  {
  }
  bool send(const uint8_t* data, std::size_t length) override
  {
    return std::fwrite(data, 1, length, mFile) == length;
  }

private:
  std::FILE* mFile;
};

int usage()
{
  std::fprintf(stderr, "usage: orvane-chain-ts --rate HZ --channels 1|2 --codec pcm|aac "
                       "[--kbps N] IN.f32 OUT.ts\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  int rate = 0;
  int channels = 0;
  orvane::srt::Settings settings;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rate" && hasValue)
      rate = std::atoi(argv[++i]);
    else if (arg == "--channels" && hasValue)
      channels = std::atoi(argv[++i]);
    else if (arg == "--kbps" && hasValue)
      settings.bitrate = std::atoi(argv[++i]);
    else if (arg == "--codec" && hasValue)
    {
      const std::string codec = argv[++i];
      if (codec != "pcm" && codec != "aac")
        return usage();
      settings.codec =
          codec == "pcm" ? orvane::srt::Settings::kCodecPcm : orvane::srt::Settings::kCodecAac;
    }
    else if (arg.rfind("--", 0) == 0)
      return usage();
    else
      files.push_back(arg);
  }
  if (files.size() != 2 || rate <= 0 || channels < 1 || channels > kMaxChannels)
    return usage();

  orvane::srt::Chain chain;
  std::string error;
  if (!chain.configure(settings, rate, channels, error) || !chain.restart(error))
  {
    std::fprintf(stderr, "orvane-chain-ts: %s\n", error.c_str());
    return 1;
  }
  std::FILE* in = std::fopen(files[0].c_str(), "rb");
  if (in == nullptr)
  {
    std::fprintf(stderr, "orvane-chain-ts: cannot read %s\n", files[0].c_str());
    return 1;
  }
  std::FILE* out = std::fopen(files[1].c_str(), "wb");
  if (out == nullptr)
  {
    std::fclose(in);
    std::fprintf(stderr, "orvane-chain-ts: cannot write %s\n", files[1].c_str());
    return 1;
  }
  // Read straight into `interleaved`, past a buffer of the stream's own.
  std::setvbuf(in, nullptr, _IONBF, 0);
  std::vector<char> outBuffer(kFileBuffer);
  std::setvbuf(out, outBuffer.data(), _IOFBF, outBuffer.size());
  FileSink sink(out);
  // Blocks as the feed pump hands them out: 10 ms, at least one frame, at most a block row.
  const int frames = std::clamp(rate / kBlocksPerSecond, 1, FeedPump::kMaxBlockFrames);
  const std::size_t batchFrames = static_cast<std::size_t>(frames) * kBlocksPerRead;
  std::vector<float> interleaved(batchFrames * channels);
  std::vector<float> block(kMaxChannels * orvane::srt::Chain::kBlockStride);
  float* left = block.data();
  float* right = left + orvane::srt::Chain::kBlockStride;
  std::size_t got = 0;
  while ((got = std::fread(interleaved.data(), sizeof(float) * channels, batchFrames, in)) > 0)
  {
    for (std::size_t at = 0; at < got; at += static_cast<std::size_t>(frames))
    {
      const std::size_t n = std::min(got - at, static_cast<std::size_t>(frames));
      const float* from = interleaved.data() + at * channels;
      if (channels == kMaxChannels)
        for (std::size_t i = 0; i < n; ++i)
        {
          left[i] = from[2 * i];
          right[i] = from[2 * i + 1];
        }
      else
        std::copy_n(from, n, left);
      chain.pushBlock(block.data(), static_cast<int>(n), true, sink);
    }
  }
  chain.flush(sink);
  std::fclose(in);
  const bool written = std::fclose(out) == 0 && chain.takeFailedMessages() == 0;
  if (!written)
    std::fprintf(stderr, "orvane-chain-ts: writing %s failed\n", files[1].c_str());
  return written ? 0 : 1;
}
