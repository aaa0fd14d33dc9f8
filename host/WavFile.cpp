/*
 * Parses a WAV header by walking its RIFF chunks, then decodes its audio to floats a piece at a
 * time. Every header and sample read goes through readAt, which serves a regular file with pread,
 * copied bytes with memcpy, or a forward-only stream through readStreamAt and fillStream, which
 * buffer the stream in mStreamBytes. readFormat and checkFormat turn the fmt chunk into a Format
 * and accept only the supported encodings. readHeader records the data chunk's offset and size,
 * and read or decodeFrames then hand raw frames to decodeSamples. Each of open, decode and
 * openStream first resets the object by moving a fresh WavFile into it.
 */
#include "host/WavFile.h"

#include "host/PrintableText.h"
#include "host/SampleRateRange.h"
#include "host/WholeFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace orvane::host
{

namespace
{

// Sizes in bytes: the RIFF header is a tag, its size and the WAVE tag; each chunk header is a tag
// and a 32-bit size; a plain fmt body is 16 bytes, an extensible one 40, with its subformat at
// byte 24.
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kPlainFormatSize = 16;
constexpr size_t kExtensibleFormatSize = 40;
constexpr size_t kSubFormatOffset = 24;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kSizeUnknown = 0xFFFFFFFF; // what streaming writers leave in the size fields
constexpr uint32_t kFloatBits = 32;
constexpr uint32_t kDoubleBits = 64;
// How a stream is named in error texts, and how long one wait for its bytes lasts before the
// stop flag is looked at again.
constexpr const char* kStreamName = "standard input";
constexpr int kStreamPollMs = 50;
// Bytes asked of one read() of the stream; more may arrive than were wanted, and the extra stays
// in mStreamBytes.
constexpr size_t kStreamReadBytes = 65536;
// A stream of unknown size, for the header's walk over its chunks.
constexpr uint64_t kStreamSize = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kMaxChannels = 2;
constexpr uint32_t kBitsPerByte = 8;
// Real files hold a handful of chunks; a file of countless empty ones is not read to its end.
constexpr int kMaxChunks = 4096;

// The 14 bytes that follow the format code in an extensible file's subformat GUID.
constexpr std::array<uint8_t, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Full scale of each integer width: the most negative sample becomes exactly -1.0 (e.g. -32768 in
// 16 bits), and the most positive one becomes slightly less than 1.0.
constexpr float kScale16 = 1.0f / 32768.0f;
constexpr float kScale24 = 1.0f / 8388608.0f;
constexpr double kScale32 = 1.0 / 2147483648.0;

// Little-endian reads that do not depend on the machine's byte order: bytes 0x34 0x12 give 0x1234.
uint16_t le16(const uint8_t* p)
{
  return uint16_t(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t* p)
{
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The fmt fields the reader uses; code is the format after any extensible subformat has been
// resolved.
struct Format
{
  uint16_t code = 0;
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t blockAlign = 0;
  uint32_t bits = 0;
};

// body holds at most the first 40 bytes of the chunk, while size is the chunk's declared size. The
// byte rate at offset 8 is not read. For the extensible code, the real format is the first two
// bytes of the subformat GUID, and it is accepted only when the rest of the GUID matches
// kSubFormatTail.
bool readFormat(const uint8_t* body, size_t size, Format& format, std::string& error)
{
  if (size < kPlainFormatSize)
  {
    error = "the fmt chunk is too short";
    return false;
  }
  format.code = le16(body);
  format.channels = le16(body + 2);
  format.sampleRate = le32(body + 4);
  format.blockAlign = le16(body + 12);
  format.bits = le16(body + 14);
  if (format.code == kFormatExtensible)
  {
    if (size < kExtensibleFormatSize)
    {
      error = "the extensible fmt chunk is too short";
      return false;
    }
    const uint8_t* guid = body + kSubFormatOffset;
    if (std::memcmp(guid + 2, kSubFormatTail.data(), kSubFormatTail.size()) != 0)
    {
      error = "unsupported format (unknown extensible subformat)";
      return false;
    }
    // From here on, an extensible file is handled exactly as a plain one with this code, so
    // extensible 16-bit PCM takes the same path as format 1.
    format.code = le16(guid);
  }
  return true;
}

// Accepts integer PCM of 16, 24 or 32 bits and float of 32 or 64 bits, one or two channels, a rate
// within the host's range, and a block size of exactly one frame (stereo 24-bit must declare 6).
// Each refusal leaves a one-line text that names the value found.
bool checkFormat(const Format& format, std::string& error)
{
  const bool pcm =
      format.code == kFormatPcm && (format.bits == 16 || format.bits == 24 || format.bits == 32);
  const bool flt =
      format.code == kFormatFloat && (format.bits == kFloatBits || format.bits == kDoubleBits);
  if (!pcm && !flt)
  {
    error = "unsupported format (format " + std::to_string(format.code) + ", " +
            std::to_string(format.bits) +
            "-bit; 16/24/32-bit integer PCM and 32/64-bit float are supported)";
    return false;
  }
  if (format.channels < 1 || format.channels > kMaxChannels)
  {
    error = "unsupported channel count " + std::to_string(format.channels) + " (1 or 2 supported)";
    return false;
  }
  if (format.sampleRate < kMinSampleRate || format.sampleRate > kMaxSampleRate)
  {
    error = "unsupported sample rate " + std::to_string(format.sampleRate) + " Hz (" +
            std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) +
            " supported)";
    return false;
  }
  if (format.blockAlign != format.channels * format.bits / kBitsPerByte)
  {
    error = "the fmt chunk's block size does not match its channels and bits";
    return false;
  }
  return true;
}

// count is in samples, not frames. The switch goes by width first, so 32 bits is the only width
// that must also look at the code to tell integer from float.
void decodeSamples(const Format& format, const uint8_t* data, size_t count, float* out)
{
  switch (format.bits)
  {
  case 16:
    for (size_t i = 0; i < count; ++i)
      out[i] = float(int16_t(le16(data + 2 * i))) * kScale16;
    break;
  case 24:
    for (size_t i = 0; i < count; ++i)
    {
      const uint8_t* p = data + 3 * i;
      // The three bytes are placed at the top of a 32-bit word and shifted back down
      // arithmetically, which extends the sign: bytes 00 00 80 give 0x80000000 >> 8 = -8388608,
      // which scales to -1.0.
      const int32_t v =
          int32_t((uint32_t(p[0]) << 8) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 24)) >> 8;
      out[i] = float(v) * kScale24;
    }
    break;
  case kDoubleBits:
    for (size_t i = 0; i < count; ++i)
    {
      // The two little-endian halves form the double's bit pattern, which memcpy reinterprets; the
      // value is then narrowed to float.
      const uint64_t bits = uint64_t(le32(data + 8 * i)) | (uint64_t(le32(data + 8 * i + 4)) << 32);
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      out[i] = float(value);
    }
    break;
  default:
    for (size_t i = 0; i < count; ++i)
    {
      // Float samples are copied bit for bit. Integer samples are scaled in double, which holds
      // every 32-bit value exactly, and only the result is rounded to float.
      const uint32_t bits = le32(data + 4 * i);
      if (format.code == kFormatFloat)
        std::memcpy(out + i, &bits, sizeof(float));
      else
        out[i] = float(double(int32_t(bits)) * kScale32);
    }
    break;
  }
}

} // namespace

// Members start at their defaults (mFd is -1), so the assignment's close() finds nothing to close.
WavFile::WavFile(WavFile&& other) noexcept
{
  *this = std::move(other);
}

// Each descriptor in other is set to -1, so other's destructor does not close the file now held
// here. mStop keeps pointing at the caller's flag.
WavFile& WavFile::operator=(WavFile&& other) noexcept
{
  if (this != &other)
  {
    close();
    mFd = std::exchange(other.mFd, -1);
    mPath = std::move(other.mPath);
    mBytes = std::move(other.mBytes);
    mSize = other.mSize;
    mCode = other.mCode;
    mBits = other.mBits;
    mSampleRate = other.mSampleRate;
    mChannels = other.mChannels;
    mBlockAlign = other.mBlockAlign;
    mDataOffset = other.mDataOffset;
    mDataBytes = other.mDataBytes;
    mPosition = other.mPosition;
    mBuffer = std::move(other.mBuffer);
    mWav = other.mWav;
    mStream = other.mStream;
    mDataToEnd = other.mDataToEnd;
    mStreamFd = std::exchange(other.mStreamFd, -1);
    mStop = other.mStop;
    mStreamPosition = other.mStreamPosition;
    mStreamBytes = std::move(other.mStreamBytes);
    mStreamEnded = other.mStreamEnded;
  }
  return *this;
}

WavFile::~WavFile()
{
  close();
}

// Only the regular file's descriptor is closed; a stream's descriptor is left open for its caller.
void WavFile::close()
{
  if (mFd >= 0)
    ::close(mFd);
  mFd = -1;
}

// Resetting first means a failed open leaves no frames to read, since the block size is set only
// once a header is accepted.
bool WavFile::open(const std::string& path, std::string& error)
{
  *this = WavFile();
  // The size from fstat bounds every later readAt, so a file that shrinks afterwards is reported
  // as truncated rather than read past.
  mFd = WholeFile::openRegular(path, error, &mSize);
  if (mFd < 0)
    return false;
  mPath = path;
  if (!readHeader(error))
  {
    error = path + ": " + error;
    close();
    return false;
  }
  mWav = true;
  return true;
}

// mFd stays -1, so readAt serves these copied bytes by memcpy.
bool WavFile::decode(const uint8_t* bytes, size_t size, std::string& error)
{
  *this = WavFile();
  mBytes.assign(bytes, bytes + size);
  mSize = size;
  mWav = readHeader(error);
  return mWav;
}

bool WavFile::openStream(int fd, uint32_t rawChannels, const std::atomic<bool>& stop,
                         std::string& error)
{
  *this = WavFile();
  mStream = true;
  mStreamFd = fd;
  mStop = &stop;
  // The largest size lets readHeader's chunk walk and readAt's bounds check pass any offset; only
  // the stream itself tells where it ends.
  mSize = kStreamSize;
  // The stream is raw audio as soon as its first bytes differ from a WAV file's ("RIFF", the
  // RIFF size, "WAVE"), or when it ends before a WAV header could.
  for (;;)
  {
    const size_t have = mStreamBytes.size();
    // True when the bytes already held at the given offset disagree with tag. With fewer than 4
    // bytes there, only those are compared, so a stream beginning "RIX" is known to be raw after 3
    // bytes, and nothing is decided before bytes arrive.
    const auto differs = [&](size_t at, const char* tag)
    {
      return have > at &&
             std::memcmp(mStreamBytes.data() + at, tag, std::min<size_t>(4, have - at)) != 0;
    };
    if (differs(0, "RIFF") || differs(8, "WAVE"))
      break;
    // Twelve bytes that match both tags: the header is parsed from here, and its reads take the
    // held bytes first.
    if (have >= kRiffHeaderSize)
    {
      if (!readHeader(error))
      {
        error = std::string(kStreamName) + ": " + error;
        return false;
      }
      mWav = true;
      return true;
    }
    // Asks for at least one more byte, but one read may bring many. With 4 bytes held and 100
    // arriving, both tags can be checked on the next turn.
    if (!fillStream(have + 1, error))
    {
      if (mStreamEnded)
      {
        error.clear();
        break;
      }
      error = std::string(kStreamName) + ": " + error;
      return false;
    }
  }
  // Raw audio is 32-bit float with the caller's channel count, a sample rate of 0 and no declared
  // size. The bytes held so far stay in mStreamBytes for takeStreamBytes.
  mCode = kFormatFloat;
  mBits = kFloatBits;
  mChannels = rawChannels;
  mBlockAlign = rawChannels * kFloatBits / kBitsPerByte;
  mDataToEnd = true;
  return true;
}

// None for raw audio or a data chunk of unknown size; otherwise the declared size, which
// readHeader keeps only when it is a whole number of frames.
std::optional<uint64_t> WavFile::streamDataBytes() const
{
  if (mDataToEnd)
    return std::nullopt;
  return mDataBytes;
}

// Uses the encoding saved by readHeader or openStream; frames times channels gives the sample
// count, so 10 stereo frames are 20 samples.
void WavFile::decodeFrames(const uint8_t* bytes, size_t frames, float* out) const
{
  Format format;
  format.code = mCode;
  format.bits = mBits;
  decodeSamples(format, bytes, frames * mChannels, out);
}

// Polls in 50 ms turns, so the stop flag is looked at between waits even when no byte comes. EINTR
// from poll or read, and EAGAIN from a non-blocking descriptor, just retry.
bool WavFile::fillStream(size_t size, std::string& error)
{
  // Everything a read returns is appended, so mStreamBytes may end up holding more than size.
  uint8_t chunk[kStreamReadBytes];
  while (mStreamBytes.size() < size)
  {
    if (mStop->load())
    {
      error = "interrupted before its audio began; nothing was played";
      return false;
    }
    pollfd pfd{mStreamFd, POLLIN, 0};
    const int polled = ::poll(&pfd, 1, kStreamPollMs);
    if (polled < 0 && errno != EINTR)
    {
      error = std::string("read failed: ") + std::strerror(errno);
      return false;
    }
    if (polled <= 0)
      continue;
    const ssize_t got = ::read(mStreamFd, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (got < 0)
    {
      error = std::string("read failed: ") + std::strerror(errno);
      return false;
    }
    // End of stream; mStreamEnded lets openStream tell a short raw stream from a failed read.
    if (got == 0)
    {
      mStreamEnded = true;
      error = "truncated (the stream ends early)";
      return false;
    }
    mStreamBytes.insert(mStreamBytes.end(), chunk, chunk + got);
  }
  return true;
}

// mStreamPosition only moves forward: bytes before offset are dropped, then exactly size bytes are
// copied out and removed. The next call must therefore ask for offset + size or beyond.
bool WavFile::readStreamAt(uint64_t offset, void* out, size_t size, std::string& error)
{
  if (offset < mStreamPosition)
  {
    error = "a stream cannot be read backwards";
    return false;
  }
  // The bytes before offset (the rest of a chunk that is passed over) are read and dropped.
  for (uint64_t skip = offset - mStreamPosition; skip > 0;)
  {
    // Refills only when nothing is held, so a skip uses buffered bytes before reading more.
    if (mStreamBytes.empty() && !fillStream(1, error))
      return false;
    const size_t drop = size_t(std::min<uint64_t>(skip, mStreamBytes.size()));
    mStreamBytes.erase(mStreamBytes.begin(), mStreamBytes.begin() + std::ptrdiff_t(drop));
    mStreamPosition += drop;
    skip -= drop;
  }
  if (!fillStream(size, error))
    return false;
  std::memcpy(out, mStreamBytes.data(), size);
  mStreamBytes.erase(mStreamBytes.begin(), mStreamBytes.begin() + std::ptrdiff_t(size));
  mStreamPosition += size;
  return true;
}

// offset > mSize is tested first, so mSize - offset cannot wrap around.
bool WavFile::readAt(uint64_t offset, void* out, size_t size, std::string& error)
{
  if (mStream)
    return readStreamAt(offset, out, size, error);
  if (offset > mSize || size > mSize - offset)
  {
    error = "truncated (the file ends early)";
    return false;
  }
  if (mFd < 0)
  {
    std::memcpy(out, mBytes.data() + offset, size);
    return true;
  }
  auto* to = static_cast<uint8_t*>(out);
  while (size > 0)
  {
    // pread may return fewer bytes than asked; the loop advances past them and reads the rest.
    const ssize_t got = ::pread(mFd, to, size, off_t(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
    {
      error = std::string("read failed: ") + std::strerror(errno);
      return false;
    }
    if (got == 0)
    {
      // The file was cut shorter while it was open.
      error = "truncated (the file ends early)";
      return false;
    }
    to += got;
    size -= size_t(got);
    offset += uint64_t(got);
  }
  return true;
}

// Walks the chunks from byte 12, each an 8-byte header and a body padded to even length, until
// both fmt and data are found or fewer than 8 bytes remain. Only the first fmt chunk and the first
// data chunk count. In a file, data may come before fmt. A stream's walk stops at its data chunk,
// with mStreamPosition at the first audio byte. The format is checked and stored only after the
// walk.
bool WavFile::readHeader(std::string& error)
{
  uint8_t riff[kRiffHeaderSize];
  if (mSize < kRiffHeaderSize)
  {
    error = "not a WAV file";
    return false;
  }
  if (!readAt(0, riff, sizeof(riff), error))
    return false;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
  {
    error = "not a WAV file";
    return false;
  }
  // A writer that cannot go back to fill in the sizes leaves them unknown: all bits set, or 0.
  const uint32_t riffDeclared = le32(riff + 4);
  // Zero counts as left out only for the RIFF size, so in a file with known sizes a data chunk
  // declaring 0 holds no audio.
  const bool sizesLeftOut = riffDeclared == kSizeUnknown || riffDeclared == 0;
  Format format;
  bool haveFormat = false;
  bool haveData = false;
  uint64_t pos = kRiffHeaderSize;
  // For a stream, mSize is the largest value, so only a break or an error ends this loop.
  for (int chunks = 0; mSize - pos >= kChunkHeaderSize && !(haveFormat && haveData); ++chunks)
  {
    if (chunks == kMaxChunks)
    {
      error = "more than " + std::to_string(kMaxChunks) + " chunks before its audio";
      return false;
    }
    uint8_t header[kChunkHeaderSize];
    if (!readAt(pos, header, sizeof(header), error))
      return false;
    const uint32_t declared = le32(header + 4);
    pos += kChunkHeaderSize;
    const uint64_t left = mSize - pos;
    const bool isData = std::memcmp(header, "data", 4) == 0;
    uint64_t chunkSize = declared;
    // An unknown data size runs to the end: left is the bytes after this header in a file, or what
    // remains of the maximum in a stream, which mDataToEnd then marks as unknown. A declared 0 is
    // unknown only when the RIFF size was left out too.
    if (isData && (declared == kSizeUnknown || (declared == 0 && sizesLeftOut)))
    {
      // The audio runs to the end of the file or the stream.
      chunkSize = left;
      mDataToEnd = mStream;
    }
    else if (chunkSize > left)
    {
      // A data chunk declaring 1000 bytes with only 600 left ends here as truncated.
      error = "truncated (the " +
              printableText(std::string_view(reinterpret_cast<const char*>(header), 4)) +
              " chunk ends early)";
      return false;
    }
    if (mStream && isData)
    {
      // A stream cannot go back to a fmt chunk after its audio, nor on past its audio.
      if (!haveFormat)
      {
        error = "the data chunk comes before the fmt chunk, which a stream cannot go back to";
        return false;
      }
      mDataOffset = pos;
      // With mDataToEnd the size is unknown, so 0 is kept and streamDataBytes reports none.
      mDataBytes = mDataToEnd ? 0 : chunkSize;
      haveData = true;
      break;
    }
    if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat)
    {
      // Zeroed 40-byte buffer: a longer fmt chunk is read only in part and the rest is passed over
      // by pos, while readFormat still gets the declared size to catch a short extensible chunk.
      uint8_t body[kExtensibleFormatSize] = {};
      const size_t size = size_t(std::min<uint64_t>(chunkSize, sizeof(body)));
      if (!readAt(pos, body, size, error) || !readFormat(body, size_t(chunkSize), format, error))
        return false;
      haveFormat = true;
    }
    else if (isData && !haveData)
    {
      mDataOffset = pos;
      mDataBytes = chunkSize;
      haveData = true;
    }
    // RIFF pads an odd-sized body with one byte: a 7-byte chunk body at 100 puts the next header
    // at 108. The pad is not required at the very end of the file.
    pos += chunkSize;
    if (chunkSize % 2 != 0 && pos < mSize)
      ++pos;
  }
  if (!haveFormat)
  {
    error = "no fmt chunk";
    return false;
  }
  if (!haveData)
  {
    error = "no data chunk";
    return false;
  }
  if (!checkFormat(format, error))
    return false;
  // The data size must be whole frames, so that frames() and read agree; a stream that runs to its
  // end has no size to check.
  if (!mDataToEnd && mDataBytes % format.blockAlign != 0)
  {
    // A file whose audio ends with its last bytes was cut inside a frame; a size declared for
    // more to come (a stream's, or one that other chunks follow) is only a wrong size.
    const bool endsTheFile = mDataOffset + mDataBytes + (mDataBytes % 2) >= mSize;
    error = endsTheFile ? "truncated (the data chunk ends inside a frame)"
                        : "the data chunk's size is not a whole number of frames";
    return false;
  }
  mCode = format.code;
  mBits = format.bits;
  mSampleRate = format.sampleRate;
  mChannels = format.channels;
  mBlockAlign = format.blockAlign;
  mPosition = 0;
  return true;
}

// Clamps to the frames left, so got is 0 at the end. mBuffer grows only to the largest read so
// far, and the position moves only after a successful read, so a failure leaves it where it was.
bool WavFile::read(float* out, size_t maxFrames, size_t& got, std::string& error)
{
  got = size_t(std::min<uint64_t>(maxFrames, frames() - mPosition));
  if (got == 0)
    return true;
  const size_t bytes = got * mBlockAlign;
  if (mBuffer.size() < bytes)
    mBuffer.resize(bytes);
  if (!readAt(mDataOffset + mPosition * mBlockAlign, mBuffer.data(), bytes, error))
  {
    got = 0;
    // Only an opened file has a path to prefix.
    if (!mPath.empty())
      error = mPath + ": " + error;
    return false;
  }
  Format format;
  format.code = mCode;
  format.bits = mBits;
  decodeSamples(format, mBuffer.data(), got * mChannels, out);
  mPosition += got;
  return true;
}

} // namespace orvane::host
