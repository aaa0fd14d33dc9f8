// A WAV file's audio as interleaved 32-bit floats, read a piece at a time so that no file is
// ever held whole: opened from a regular file (or decoded from bytes in memory), then read in
// order, rewound for a loop. Reads 16-, 24- and 32-bit integer PCM and 32- and 64-bit float,
// plain or WAVE_FORMAT_EXTENSIBLE, mono or stereo, with its chunks in any order, at a sample rate
// the host runs at. A stream (standard input) is read only as far as its audio, which its reader
// then decodes as it comes; one that does not begin as a WAV file is raw 32-bit float audio.
// Opened on the main thread; then read by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  // Reads the start of the stream on fd, which stays open and is read no further than needed.
  // When it begins as a WAV file does, reads its header up to its audio (which in a stream must
  // come after its fmt chunk); otherwise the stream is raw 32-bit float interleaved audio of
  // rawChannels channels. Waits for the bytes until stop is raised. False with a one-line error
  // text naming standard input.
  bool openStream(int fd, uint32_t rawChannels, const std::atomic<bool>& stop, std::string& error);

  // True for a file, and for a stream that began with a WAV header.
  bool isWav() const { return mWav; }

  uint32_t sampleRate() const { return mSampleRate; }
  uint32_t channels() const { return mChannels; }
  uint64_t frames() const { return mBlockAlign ? mDataBytes / mBlockAlign : 0; }

  // Reads up to maxFrames frames from the read position into out (room for maxFrames frames of
  // channels() samples). got is 0 at the end. False with an error text when the file cannot be
  // read (it shrank, or a read failed).
  bool read(float* out, size_t maxFrames, size_t& got, std::string& error);
  // Moves the read position back to the first frame.
  void rewind() { mPosition = 0; }

  // A stream's bytes read beyond its header, the first of its audio; moved out.
  std::vector<uint8_t> takeStreamBytes() { return std::move(mStreamBytes); }
  // How many bytes of audio a stream's data chunk declares; none when its audio runs to the
  // stream's end (raw audio, or the sizes a writer into a pipe leaves unknown).
  std::optional<uint64_t> streamDataBytes() const;
  uint32_t frameBytes() const { return mBlockAlign; }
  // Decodes frames whole frames in the file's encoding into out (frames * channels() samples).
  void decodeFrames(const uint8_t* bytes, size_t frames, float* out) const;

private:
  bool readHeader(std::string& error);
  // Reads exactly size bytes at offset, from the file or the copied bytes; from a stream, which
  // only goes forward, after passing over the bytes before offset.
  bool readAt(uint64_t offset, void* out, size_t size, std::string& error);
  bool readStreamAt(uint64_t offset, void* out, size_t size, std::string& error);
  // Reads from the stream until mStreamBytes holds size bytes. False at its end (mStreamEnded),
  // on a read error, or once stop is raised.
  bool fillStream(size_t size, std::string& error);
  void close();

  int mFd = -1;
  std::string mPath;           // "" for decoded bytes and a stream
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
  bool mWav = false;

  bool mStream = false;
  bool mDataToEnd = false; // a stream's audio runs to its end
  int mStreamFd = -1;      // not owned
  const std::atomic<bool>* mStop = nullptr;
  uint64_t mStreamPosition = 0;      // of mStreamBytes' first byte in the stream
  std::vector<uint8_t> mStreamBytes; // read from the stream, not yet taken
  bool mStreamEnded = false;
};

} // namespace orvane::host
