/*
 * Builds the 58-byte header of a 32-bit float WAV file and writes audio after it through an
 * OutputFile. open writes the header with the sizes of zero frames, or unknown sizes for a stream.
 * append counts frames and stops at the 32-bit RIFF limit. finish rewrites the header at byte 0
 * with the final counts before committing, except for a stream, which keeps its first header.
 */
#include "host/WavWriter.h"

#include <array>
#include <bit>
#include <cstring>

namespace orvane::host
{

namespace
{

constexpr uint16_t kFormatFloat = 3;
constexpr uint32_t kBytesPerSample = sizeof(float);
constexpr uint32_t kBitsPerSample = 32;
// An fmt body of 18 bytes: the 16 plain bytes plus a two-byte extension size of 0.
constexpr uint32_t kFmtChunkSize = 18;
constexpr uint32_t kFactChunkSize = 4;
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
// RIFF header, the fmt chunk (with an empty extension), the fact chunk and the data chunk's header.
static_assert(WavWriter::kHeaderSize == kRiffHeaderSize + kChunkHeaderSize + kFmtChunkSize +
                                            kChunkHeaderSize + kFactChunkSize + kChunkHeaderSize);
// The RIFF size field is 32 bits, so the whole file is kept within this many bytes.
constexpr uint64_t kMaxRiffSize = 0xFFFFFFFF;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void put16(uint8_t*& p, uint16_t v)
{
  *p++ = uint8_t(v);
  *p++ = uint8_t(v >> 8);
}

void put32(uint8_t*& p, uint32_t v)
{
  for (int shift = 0; shift < 32; shift += 8)
    *p++ = uint8_t(v >> shift);
}

void putTag(uint8_t*& p, const char (&tag)[5])
{
  std::memcpy(p, tag, 4);
  p += 4;
}

} // namespace

bool WavWriter::open(const std::string& path, uint32_t sampleRate, uint32_t channels,
                     std::string& error)
{
  mSampleRate = sampleRate;
  mChannels = channels;
  mFrames = 0;
  mFull = false;
  if (!mFile.open(path, error))
    return false;
  const auto bytes = header();
  return mFile.write(bytes.data(), bytes.size(), error);
}

bool WavWriter::append(const float* interleaved, size_t frames, std::string& error)
{
  const uint64_t frameBytes = uint64_t(mChannels) * kBytesPerSample;
  // For stereo, (4294967295 - 58) / 8 = 536870904 frames, about 3.4 hours at 44.1 kHz.
  const uint64_t maxFrames = (kMaxRiffSize - kHeaderSize) / frameBytes;
  if (mFrames + frames > maxFrames)
  {
    // The frames that still fit are written and the rest dropped. mFrames then equals maxFrames,
    // so later calls write nothing and return true.
    frames = size_t(maxFrames - mFrames);
    mFull = true;
  }
  if (frames == 0)
    return true;
  // The file holds little-endian floats, which is this machine's own order.
  static_assert(std::endian::native == std::endian::little);
  if (!mFile.write(interleaved, frames * frameBytes, error))
    return false;
  mFrames += frames;
  return true;
}

bool WavWriter::finish(std::string& error)
{
  // A stream's header already went out with unknown sizes and is not rewritten.
  if (mFile.streamed())
    return mFile.commit(error);
  const auto bytes = header();
  return mFile.writeAt(0, bytes.data(), bytes.size(), error) && mFile.commit(error);
}

std::array<uint8_t, WavWriter::kHeaderSize> WavWriter::header() const
{
  // A stream's sizes are not known until it ends, and it cannot be gone back to.
  const bool unknown = mFile.streamed();
  // The product is taken in 64 bits and then narrowed; append's limit keeps it within 32 bits.
  const uint32_t dataBytes =
      unknown ? kUnknownSize : uint32_t(mFrames * mChannels * kBytesPerSample);
  // The RIFF size counts everything after its own 8-byte header: 50 header bytes plus the audio.
  const uint32_t riffBytes =
      unknown ? kUnknownSize : uint32_t(kHeaderSize - kChunkHeaderSize + dataBytes);
  const uint32_t frames = unknown ? kUnknownSize : uint32_t(mFrames);
  std::array<uint8_t, kHeaderSize> bytes{};
  uint8_t* p = bytes.data();
  putTag(p, "RIFF");
  put32(p, riffBytes);
  putTag(p, "WAVE");
  putTag(p, "fmt ");
  put32(p, kFmtChunkSize);
  put16(p, kFormatFloat);
  put16(p, uint16_t(mChannels));
  put32(p, mSampleRate);
  // Byte rate and block align: stereo at 48000 Hz gives 384000 bytes per second and 8-byte frames.
  put32(p, mSampleRate * mChannels * kBytesPerSample);
  put16(p, uint16_t(mChannels * kBytesPerSample));
  put16(p, kBitsPerSample);
  put16(p, 0); // no extension
  putTag(p, "fact");
  put32(p, kFactChunkSize);
  put32(p, frames);
  putTag(p, "data");
  put32(p, dataBytes);
  return bytes;
}

} // namespace orvane::host
