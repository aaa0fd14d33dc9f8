#include "platform/ndi-runtime/CaptureWriter.h"

#include <cerrno>
#include <cstring>

namespace ndilib
{

namespace
{

constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kBitsPerSample = 32;
constexpr uint32_t kFormatChunkBytes = 18;
constexpr uint32_t kFactChunkBytes = 4;
// Everything in the RIFF chunk before the samples, after the RIFF size field.
constexpr uint32_t kRiffOverhead = 4 + (8 + kFormatChunkBytes) + (8 + kFactChunkBytes) + 8;
constexpr long kRiffSizeOffset = 4;
constexpr long kFactFramesOffset = 46;
constexpr long kDataSizeOffset = 54;
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kRiffOverhead;

void put16(std::vector<unsigned char>& out, uint16_t v)
{
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t v)
{
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<unsigned char>((v >> shift) & 0xFF));
}

void putTag(std::vector<unsigned char>& out, const char (&tag)[5])
{
  out.insert(out.end(), tag, tag + 4);
}

bool write32At(std::FILE* file, long offset, uint32_t v)
{
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

std::string systemError(const char* what)
{
  return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

CaptureWriter::~CaptureWriter()
{
  if (mFile != nullptr)
    std::fclose(mFile);
}

bool CaptureWriter::open(const std::string& path, int rate, int channels, std::string& error)
{
  mFile = std::fopen(path.c_str(), "wb");
  if (mFile == nullptr)
  {
    error = systemError(("cannot create " + path).c_str());
    return false;
  }
  mRate = rate;
  mChannels = channels;
  mFrames = 0;

  const uint16_t blockAlign = static_cast<uint16_t>(channels * (kBitsPerSample / 8));
  std::vector<unsigned char> header;
  putTag(header, "RIFF");
  put32(header, kRiffOverhead);
  putTag(header, "WAVE");
  putTag(header, "fmt ");
  put32(header, kFormatChunkBytes);
  put16(header, kFormatFloat);
  put16(header, static_cast<uint16_t>(channels));
  put32(header, static_cast<uint32_t>(rate));
  put32(header, static_cast<uint32_t>(rate) * blockAlign);
  put16(header, blockAlign);
  put16(header, kBitsPerSample);
  put16(header, 0);
  putTag(header, "fact");
  put32(header, kFactChunkBytes);
  put32(header, 0);
  putTag(header, "data");
  put32(header, 0);
  if (std::fwrite(header.data(), 1, header.size(), mFile) != header.size() ||
      std::fflush(mFile) != 0)
  {
    error = systemError(("cannot write " + path).c_str());
    std::fclose(mFile);
    mFile = nullptr;
    return false;
  }
  return true;
}

bool CaptureWriter::accepts(const NDIlib_audio_frame_v3_t& frame) const
{
  return frame.sample_rate == mRate && frame.no_channels == mChannels;
}

bool CaptureWriter::append(const NDIlib_audio_frame_v3_t& frame, std::string& error)
{
  const uint64_t frames = static_cast<uint64_t>(frame.no_samples);
  const uint64_t bytesPerFrame = static_cast<uint64_t>(mChannels) * sizeof(float);
  if ((mFrames + frames) * bytesPerFrame > kMaxDataBytes)
  {
    error = "the capture file is full";
    return false;
  }
  mInterleaved.resize(frames * static_cast<uint64_t>(mChannels));
  for (uint64_t i = 0; i < frames; ++i)
    for (int c = 0; c < mChannels; ++c)
    {
      float sample = 0.0f;
      std::memcpy(&sample,
                  frame.p_data +
                      static_cast<size_t>(c) * static_cast<size_t>(frame.channel_stride_in_bytes) +
                      i * sizeof(float),
                  sizeof(float));
      mInterleaved[i * static_cast<uint64_t>(mChannels) + static_cast<uint64_t>(c)] = sample;
    }
  if (std::fseek(mFile, 0, SEEK_END) != 0 ||
      std::fwrite(mInterleaved.data(), sizeof(float), mInterleaved.size(), mFile) !=
          mInterleaved.size())
  {
    error = systemError("cannot write the capture file");
    return false;
  }
  mFrames += frames;
  if (!writeSizes())
  {
    error = systemError("cannot write the capture file");
    return false;
  }
  return true;
}

bool CaptureWriter::writeSizes()
{
  const uint32_t dataBytes =
      static_cast<uint32_t>(mFrames * static_cast<uint64_t>(mChannels) * sizeof(float));
  return write32At(mFile, kRiffSizeOffset, kRiffOverhead + dataBytes) &&
         write32At(mFile, kFactFramesOffset, static_cast<uint32_t>(mFrames)) &&
         write32At(mFile, kDataSizeOffset, dataBytes) && std::fflush(mFile) == 0;
}

} // namespace ndilib
