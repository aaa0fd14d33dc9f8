/*
 * Writes a WAV file of 32-bit IEEE float samples. open writes a 58-byte header that describes an
 * empty file. Each append adds a frame's samples at the end of the file and then rewrites the
 * three size fields in place. Planar source channels are interleaved through a buffer that is
 * reused between frames.
 */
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
// The fact frame count comes after the 12-byte RIFF header, the 26-byte fmt chunk and fact's own
// 8-byte header: 12 + 26 + 8 = 46. The data size field follows at 54.
constexpr long kFactFramesOffset = 46;
constexpr long kDataSizeOffset = 54;
constexpr size_t kDataOffset = 58;
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kRiffOverhead;

// The header, built field by field in file order.
class Header
{
public:
  // Values are stored little-endian. The buffer holds exactly kDataOffset bytes, so the puts in
  // open must add up to that size.
  void put16(uint16_t v)
  {
    mBytes[mSize++] = static_cast<unsigned char>(v & 0xFF);
    mBytes[mSize++] = static_cast<unsigned char>(v >> 8);
  }
  void put32(uint32_t v)
  {
    for (int shift = 0; shift < 32; shift += 8)
      mBytes[mSize++] = static_cast<unsigned char>((v >> shift) & 0xFF);
  }
  void putTag(const char (&tag)[5])
  {
    for (int i = 0; i < 4; ++i)
      mBytes[mSize++] = static_cast<unsigned char>(tag[i]);
  }
  const unsigned char* data() const { return mBytes; }
  size_t size() const { return mSize; }

private:
  unsigned char mBytes[kDataOffset] = {};
  size_t mSize = 0;
};

bool write32At(std::FILE* file, long offset, uint32_t v)
{
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  // Writes at an absolute offset, which leaves the file position inside the header. This is why
  // append seeks to the end before it writes samples.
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

  // The bytes in one sample frame. For example, 2 channels × 4 bytes = 8, which gives a byte rate
  // of 48000 × 8 = 384000 at 48 kHz.
  const uint16_t blockAlign = static_cast<uint16_t>(channels * (kBitsPerSample / 8));
  Header header;
  header.putTag("RIFF");
  // These starting sizes describe zero samples, so a file that never receives a frame is still a
  // valid empty WAV file.
  header.put32(kRiffOverhead);
  header.putTag("WAVE");
  header.putTag("fmt ");
  header.put32(kFormatChunkBytes);
  header.put16(kFormatFloat);
  header.put16(static_cast<uint16_t>(channels));
  header.put32(static_cast<uint32_t>(rate));
  header.put32(static_cast<uint32_t>(rate) * blockAlign);
  header.put16(blockAlign);
  header.put16(kBitsPerSample);
  header.put16(0);
  header.putTag("fact");
  header.put32(kFactChunkBytes);
  header.put32(0);
  header.putTag("data");
  header.put32(0);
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
  // Checked in 64 bits before anything is written. A frame that would push the data past what the
  // 32-bit size fields can hold is refused whole.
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
      // Channel c of the planar frame starts c strides into p_data. memcpy reads each float
      // without assuming alignment.
      std::memcpy(&sample,
                  frame.p_data +
                      static_cast<size_t>(c) * static_cast<size_t>(frame.channel_stride_in_bytes) +
                      i * sizeof(float),
                  sizeof(float));
      mInterleaved[i * static_cast<uint64_t>(mChannels) + static_cast<uint64_t>(c)] = sample;
    }
  // The samples are written before the sizes, so the header never claims more data than the file
  // holds.
  if (std::fseek(mFile, 0, SEEK_END) != 0 ||
      std::fwrite(mInterleaved.data(), sizeof(float), mInterleaved.size(), mFile) !=
          mInterleaved.size())
  {
    error = systemError("cannot write the capture file");
    return false;
  }
  // Counted only after a successful write, so after a failed write the sizes still describe the
  // earlier frames.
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
