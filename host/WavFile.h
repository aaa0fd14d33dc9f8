// A WAV file's audio as interleaved 32-bit floats, read a piece at a time so that no file is
// ever held whole: opened from a regular file (or decoded from bytes in memory), then read in
// order, rewound for a loop. Reads 16-, 24- and 32-bit integer PCM and 32-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, mono or stereo, with its chunks in any order, at a sample rate the host
// runs at. Opened on the main thread; then read by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::host
{

class WavFile
{
public:
  WavFile() = default;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  WavFile(WavFile&& other) noexcept;
  WavFile& operator=(WavFile&& other) noexcept;
  ~WavFile();

  // Opens the regular file at path and reads its header. False with a one-line error text
  // naming the file.
  bool open(const std::string& path, std::string& error);
  // Reads the header of a whole file's bytes, which are copied. False with a one-line error text.
  bool decode(const uint8_t* bytes, size_t size, std::string& error);

  uint32_t sampleRate() const { return mSampleRate; }
  uint32_t channels() const { return mChannels; }
  uint64_t frames() const { return mBlockAlign ? mDataBytes / mBlockAlign : 0; }

  // Reads up to maxFrames frames from the read position into out (room for maxFrames frames of
  // channels() samples). got is 0 at the end. False with an error text when the file cannot be
  // read (it shrank, or a read failed).
  bool read(float* out, size_t maxFrames, size_t& got, std::string& error);
  // Moves the read position back to the first frame.
  void rewind() { mPosition = 0; }

private:
  bool readHeader(std::string& error);
  // Reads exactly size bytes at offset, from the file or the copied bytes.
  bool readAt(uint64_t offset, void* out, size_t size, std::string& error) const;
  void close();

  int mFd = -1;
  std::string mPath;           // "" for decoded bytes
  std::vector<uint8_t> mBytes; // decoded bytes
  uint64_t mSize = 0;          // of the file or the bytes
  uint16_t mCode = 0;
  uint32_t mBits = 0;
  uint32_t mSampleRate = 0;
  uint32_t mChannels = 0;
  uint32_t mBlockAlign = 0;
  uint64_t mDataOffset = 0;
  uint64_t mDataBytes = 0;      // whole frames only
  uint64_t mPosition = 0;       // in frames
  std::vector<uint8_t> mBuffer; // the encoded frames of one read
};

} // namespace orvane::host
