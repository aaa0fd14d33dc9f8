#include "host/WavFile.h"
#include "tests/host/WavSamples.h"
#include "tests/telmarro/files/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::host
{
namespace
{

using Bytes = std::vector<uint8_t>;

// A folder of its own for each test, removed after it.
class WavFileTest : public ::testing::Test
{
protected:
  std::string write(const char* name, const Bytes& bytes)
  {
    const std::string path = (mDir / name).string();
    telmarro::testing::TempFolder::write(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return path;
  }

  telmarro::testing::TempFolder mDir;
};

void put16(Bytes& b, uint16_t v)
{
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v)
{
  for (int s = 0; s < 32; s += 8)
    b.push_back(uint8_t(v >> s));
}

Bytes chunk(const char* id, const Bytes& body, bool pad = true)
{
  Bytes b(id, id + 4);
  put32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && body.size() % 2)
    b.push_back(0);
  return b;
}

Bytes fmtBody(uint16_t code, uint16_t channels, uint32_t rate, uint16_t bits)
{
  Bytes b;
  put16(b, code);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, uint16_t(channels * bits / 8));
  put16(b, bits);
  return b;
}

Bytes extensibleBody(uint16_t subFormat, uint16_t channels, uint32_t rate, uint16_t bits)
{
  Bytes b = fmtBody(0xFFFE, channels, rate, bits);
  put16(b, 22);
  put16(b, bits);
  put32(b, channels == 1 ? 0x4 : 0x3);
  put16(b, subFormat);
  const uint8_t tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), tail, tail + sizeof(tail));
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks)
{
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks)
    body.insert(body.end(), c.begin(), c.end());
  Bytes b = {'R', 'I', 'F', 'F'};
  put32(b, uint32_t(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Samples chosen so that each encoding shows its scale and its sign handling: full scale
// negative, zero, a small positive step and the largest positive value.
Bytes samples16()
{
  Bytes b;
  for (int16_t v : {int16_t(-32768), int16_t(0), int16_t(1), int16_t(32767)})
    put16(b, uint16_t(v));
  return b;
}

Bytes samples24()
{
  Bytes b;
  for (int32_t v : {-8388608, 0, 1, 8388607})
  {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v >> 16));
  }
  return b;
}

Bytes samples32()
{
  Bytes b;
  for (int64_t v : {int64_t(-2147483648LL), int64_t(0), int64_t(1), int64_t(2147483647)})
    put32(b, uint32_t(int32_t(v)));
  return b;
}

const float kFloats[] = {-1.0f, 0.0f, 1.5e-7f, 3.25f};

Bytes samplesFloat()
{
  Bytes b;
  for (float f : kFloats)
  {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, bits);
  }
  return b;
}

const std::vector<float> kExpected16 = {-1.0f, 0.0f, 1.0f / 32768, 32767.0f / 32768};
const std::vector<float> kExpected24 = {-1.0f, 0.0f, 1.0f / 8388608, 8388607.0f / 8388608};
const std::vector<float> kExpected32 = {-1.0f, 0.0f, float(1.0 / 2147483648.0),
                                        float(2147483647.0 / 2147483648.0)};
const std::vector<float> kExpectedFloat(std::begin(kFloats), std::end(kFloats));

// Doubles that a float holds exactly, and one beyond a float's range.
const double kDoubles[] = {-1.0, 0.0, 0.25, 1e300};
const std::vector<float> kExpectedDouble = {-1.0f, 0.0f, 0.25f, INFINITY};

Bytes samplesDouble()
{
  Bytes b;
  for (double d : kDoubles)
  {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put32(b, uint32_t(bits));
    put32(b, uint32_t(bits >> 32));
  }
  return b;
}

// A RIFF file whose RIFF and data sizes are given, as writers into a pipe leave them.
Bytes withSizes(Bytes file, uint32_t riffSize, uint32_t dataSize)
{
  const Bytes data = {'d', 'a', 't', 'a'};
  const auto at = std::search(file.begin(), file.end(), data.begin(), data.end()) + 4;
  for (int s = 0; s < 32; s += 8)
  {
    file[4 + size_t(s / 8)] = uint8_t(riffSize >> s);
    at[s / 8] = uint8_t(dataSize >> s);
  }
  return file;
}

struct GoodCase
{
  const char* what;
  Bytes file;
  uint32_t rate;
  uint32_t channels;
  std::vector<float> samples;
};

// Every supported encoding, plain and extensible, mono and stereo, and the layouts real files
// have: chunks before and after fmt, data before fmt, an odd-sized chunk with its pad byte, and a
// streaming writer's unknown data size (all bits set, or 0 with a RIFF size it left unknown too).
std::vector<GoodCase> goodCases()
{
  const Bytes odd = chunk("LIST", {'a', 'b', 'c'});
  const Bytes pcm24 = samples24();
  const Bytes pcm16 = samples16();
  Bytes unknownSize = riff({chunk("fmt ", fmtBody(3, 2, 48000, 32)), chunk("data", {})});
  const Bytes floats = samplesFloat();
  unknownSize.resize(unknownSize.size() - 4);
  put32(unknownSize, 0xFFFFFFFF);
  unknownSize.insert(unknownSize.end(), floats.begin(), floats.end());
  const Bytes floatFile = riff({chunk("fmt ", fmtBody(3, 2, 48000, 32)), chunk("data", floats)});
  return {
      {"16-bit mono", riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", samples16())}),
       44100, 1, kExpected16},
      {"24-bit stereo", riff({chunk("fmt ", fmtBody(1, 2, 48000, 24)), chunk("data", samples24())}),
       48000, 2, kExpected24},
      {"32-bit integer mono",
       riff({chunk("fmt ", fmtBody(1, 1, 96000, 32)), chunk("data", samples32())}), 96000, 1,
       kExpected32},
      {"32-bit float stereo",
       riff({chunk("fmt ", fmtBody(3, 2, 48000, 32)), chunk("data", samplesFloat())}), 48000, 2,
       kExpectedFloat},
      {"extensible 24-bit",
       riff({chunk("fmt ", extensibleBody(1, 2, 48000, 24)), chunk("data", samples24())}), 48000, 2,
       kExpected24},
      {"extensible float",
       riff({chunk("fmt ", extensibleBody(3, 1, 44100, 32)), chunk("data", samplesFloat())}), 44100,
       1, kExpectedFloat},
      {"data before fmt, odd chunk between",
       riff({chunk("data", samples16()), odd, chunk("fmt ", fmtBody(1, 2, 32000, 16))}), 32000, 2,
       kExpected16},
      {"odd chunk first",
       riff({odd, chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", samples16())}), 44100, 1,
       kExpected16},
      {"odd-sized data without its final pad byte",
       riff({chunk("fmt ", fmtBody(1, 1, 44100, 24)),
             chunk("data", Bytes(pcm24.begin(), pcm24.begin() + 3), false)}),
       44100,
       1,
       {-1.0f}},
      {"unknown data size", unknownSize, 48000, 2, kExpectedFloat},
      {"data size 0, RIFF size unknown", withSizes(floatFile, 0xFFFFFFFF, 0), 48000, 2,
       kExpectedFloat},
      {"data size 0, RIFF size 0", withSizes(floatFile, 0, 0), 48000, 2, kExpectedFloat},
      {"data size 0 in a file whose RIFF size is known",
       riff({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", {}), odd}),
       44100,
       1,
       {}},
      {"64-bit float mono",
       riff({chunk("fmt ", fmtBody(3, 1, 48000, 64)), chunk("data", samplesDouble())}), 48000, 1,
       kExpectedDouble},
      {"extensible 64-bit float",
       riff({chunk("fmt ", extensibleBody(3, 2, 48000, 64)), chunk("data", samplesDouble())}),
       48000, 2, kExpectedDouble},
  };
}

// From memory and from a file alike, read a few frames at a time.
TEST_F(WavFileTest, DecodesEverySupportedFormat)
{
  for (const GoodCase& c : goodCases())
  {
    SCOPED_TRACE(c.what);
    WavFile decoded;
    WavFile opened;
    std::string error;
    ASSERT_TRUE(decoded.decode(c.file.data(), c.file.size(), error)) << error;
    ASSERT_TRUE(opened.open(write("good.wav", c.file), error)) << error;
    for (WavFile* wav : {&decoded, &opened})
    {
      EXPECT_EQ(wav->sampleRate(), c.rate);
      EXPECT_EQ(wav->channels(), c.channels);
      EXPECT_EQ(wav->frames(), c.samples.size() / c.channels);
      const std::vector<float> samples = wavSamples(*wav);
      ASSERT_EQ(samples.size(), c.samples.size());
      for (size_t i = 0; i < c.samples.size(); ++i)
        EXPECT_EQ(samples[i], c.samples[i]) << "sample " << i;
      wav->rewind();
      EXPECT_EQ(wavSamples(*wav, 1000), c.samples) << "read again after a rewind";
    }
  }
}

struct BadCase
{
  const char* what;
  Bytes file;
  const char* message; // a part of the error text
};

// Each damaged or unsupported file is refused with a reason, never read as some other audio.
std::vector<BadCase> badCases()
{
  const Bytes fmt16 = chunk("fmt ", fmtBody(1, 2, 48000, 16));
  const Bytes pcm16 = samples16();
  const Bytes good = riff({fmt16, chunk("data", samples16())});
  Bytes truncatedData = good;
  truncatedData.resize(truncatedData.size() - 3);
  Bytes truncatedFmt = riff({fmt16});
  truncatedFmt.resize(12 + 8 + 10);
  Bytes badGuid = extensibleBody(1, 2, 48000, 16);
  badGuid.back() ^= 0xFF;
  Bytes badAlign = fmtBody(1, 2, 48000, 16);
  badAlign[12] = 3;
  std::vector<Bytes> countless(4097, chunk("JUNK", {}));
  countless.push_back(fmt16);
  countless.push_back(chunk("data", {}));
  return {
      {"empty", {}, "not a WAV file"},
      {"header only", Bytes(good.begin(), good.begin() + 11), "not a WAV file"},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a WAV file"},
      {"not WAVE", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a WAV file"},
      {"no fmt", riff({chunk("data", samples16())}), "no fmt chunk"},
      {"no data", riff({fmt16}), "no data chunk"},
      {"data cut short", truncatedData, "truncated"},
      {"fmt cut short", truncatedFmt, "truncated"},
      {"fmt too small", riff({chunk("fmt ", Bytes(12, 0)), chunk("data", {})}), "too short"},
      {"partial frame", riff({fmt16, chunk("data", Bytes(pcm16.begin(), pcm16.begin() + 6))}),
       "truncated (the data chunk ends inside a frame)"},
      {"partial frame, then another chunk",
       riff({fmt16, chunk("data", Bytes(pcm16.begin(), pcm16.begin() + 6)), chunk("LIST", {})}),
       "the data chunk's size is not a whole number of frames"},
      {"8-bit PCM", riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("data", {1, 2})}),
       "unsupported format"},
      {"16-bit float", riff({chunk("fmt ", fmtBody(3, 1, 8000, 16)), chunk("data", {})}),
       "unsupported format"},
      {"A-law", riff({chunk("fmt ", fmtBody(6, 1, 8000, 8)), chunk("data", {})}),
       "unsupported format"},
      {"three channels", riff({chunk("fmt ", fmtBody(1, 3, 48000, 16)), chunk("data", {})}),
       "channel count 3"},
      {"no channels", riff({chunk("fmt ", fmtBody(1, 0, 48000, 16)), chunk("data", {})}),
       "channel count 0"},
      {"rate 0", riff({chunk("fmt ", fmtBody(1, 1, 0, 16)), chunk("data", {})}),
       "unsupported sample rate 0 Hz (8000 to 384000 supported)"},
      {"rate 1", riff({chunk("fmt ", fmtBody(1, 1, 1, 16)), chunk("data", {})}),
       "unsupported sample rate 1 Hz"},
      {"rate below the host's", riff({chunk("fmt ", fmtBody(1, 1, 7999, 16)), chunk("data", {})}),
       "unsupported sample rate 7999 Hz"},
      {"rate above the host's", riff({chunk("fmt ", fmtBody(1, 1, 384001, 16)), chunk("data", {})}),
       "unsupported sample rate 384001 Hz"},
      {"largest rate field",
       riff({chunk("fmt ", fmtBody(1, 1, 0xFFFFFFFF, 16)), chunk("data", {})}),
       "unsupported sample rate 4294967295 Hz"},
      {"block size mismatch", riff({chunk("fmt ", badAlign), chunk("data", {})}), "block size"},
      {"unknown extensible subformat", riff({chunk("fmt ", badGuid), chunk("data", {})}),
       "subformat"},
      {"countless chunks before the audio", riff(countless), "more than 4096 chunks"},
      {"extensible too short",
       riff({chunk("fmt ", fmtBody(0xFFFE, 2, 48000, 16)), chunk("data", {})}), "too short"},
  };
}

// From memory and from a file alike; the file's error names it.
TEST_F(WavFileTest, RefusesBadTruncatedAndUnsupportedFiles)
{
  for (const BadCase& c : badCases())
  {
    SCOPED_TRACE(c.what);
    WavFile wav;
    std::string error;
    EXPECT_FALSE(wav.decode(c.file.data(), c.file.size(), error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    const std::string path = write("bad.wav", c.file);
    std::string fileError;
    EXPECT_FALSE(wav.open(path, fileError));
    EXPECT_EQ(fileError, path + ": " + error);
  }
}

// The rates at the ends of the host's range are taken.
TEST_F(WavFileTest, TakesTheHostsLowestAndHighestRates)
{
  for (uint32_t rate : {8000u, 384000u})
  {
    const Bytes file = riff({chunk("fmt ", fmtBody(1, 1, rate, 16)), chunk("data", samples16())});
    WavFile wav;
    std::string error;
    ASSERT_TRUE(wav.decode(file.data(), file.size(), error)) << error;
    EXPECT_EQ(wav.sampleRate(), rate);
  }
}

// Only regular files are opened: a FIFO or a device would block or never end.
TEST_F(WavFileTest, OpenNamesTheFileInItsErrors)
{
  const std::string fifo = (mDir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string notWav = std::string(ORVANE_TEST_DIR) + "/WavFileTest.cpp";
  const struct
  {
    std::string path;
    std::string error;
  } cases[] = {
      {"/nonexistent/in.wav", "cannot open /nonexistent/in.wav: No such file or directory"},
      {notWav, notWav + ": not a WAV file"},
      {mDir.path().string(), "cannot read " + mDir.path().string() + ": Is a directory"},
      {fifo, "cannot read " + fifo + ": not a regular file"},
      {"/dev/zero", "cannot read /dev/zero: not a regular file"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    WavFile wav;
    std::string error;
    EXPECT_FALSE(wav.open(c.path, error));
    EXPECT_EQ(error, c.error);
  }
}

// A file cut shorter while it plays is a read error that names it, not a crash or made-up audio.
TEST_F(WavFileTest, AFileThatShrinksWhileOpenIsAReadError)
{
  Bytes data;
  for (int i = 0; i < 64; ++i)
    data.insert(data.end(), {uint8_t(i), 0});
  const std::string path =
      write("shrinks.wav", riff({chunk("fmt ", fmtBody(1, 1, 48000, 16)), chunk("data", data)}));
  WavFile wav;
  std::string error;
  ASSERT_TRUE(wav.open(path, error)) << error;
  std::vector<float> buffer(16);
  size_t got = 0;
  ASSERT_TRUE(wav.read(buffer.data(), 16, got, error)) << error;
  EXPECT_EQ(got, 16u);
  EXPECT_EQ(buffer[1], 1.0f / 32768);
  ASSERT_EQ(::truncate(path.c_str(), 44 + 40), 0);
  EXPECT_FALSE(wav.read(buffer.data(), 16, got, error));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(error, path + ": truncated (the file ends early)");
}

// A chunk id is a file's own bytes: quoted in an error, a terminal's escape sequence, a NUL or
// any byte outside printable ASCII is shown escaped, never written as it stands.
TEST_F(WavFileTest, QuotesAChunkIdWithItsBytesEscaped)
{
  const struct
  {
    Bytes id;
    const char* shown;
  } cases[] = {
      {{0x1B, '[', '2', 'J'}, "truncated (the \\x1b[2J chunk ends early)"},
      {{'a', 0, 'b', 0x07}, "truncated (the a\\x00b\\x07 chunk ends early)"},
      {{0xFF, 0x80, 0x7F, '\\'}, "truncated (the \\xff\\x80\\x7f\\ chunk ends early)"},
      {{'L', 'I', 'S', 'T'}, "truncated (the LIST chunk ends early)"},
  };
  for (const auto& c : cases)
  {
    Bytes file = riff({chunk("fmt ", fmtBody(1, 1, 48000, 16))});
    file.insert(file.end(), c.id.begin(), c.id.end());
    put32(file, 1000);
    WavFile wav;
    std::string error;
    EXPECT_FALSE(wav.decode(file.data(), file.size(), error));
    EXPECT_EQ(error, c.shown);
  }
}

// The read end of a pipe that holds bytes; its write end is closed unless it is to stay open.
int pipeHolding(const Bytes& bytes, int* writeEnd = nullptr)
{
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_LT(bytes.size(), size_t(PIPE_BUF * 8)) << "more than a pipe holds unread";
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  if (writeEnd)
    *writeEnd = fds[1];
  else
    ::close(fds[1]);
  return fds[0];
}

// The audio of an opened stream, as its reader takes it: the bytes read beyond the header, then
// the rest of the stream, as far as the data chunk declares.
std::vector<float> streamSamples(WavFile& wav, int fd)
{
  Bytes bytes = wav.takeStreamBytes();
  uint8_t buffer[256];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + got);
  if (const auto declared = wav.streamDataBytes(); declared && *declared < bytes.size())
    bytes.resize(size_t(*declared));
  const size_t frames = bytes.size() / wav.frameBytes();
  std::vector<float> samples(frames * wav.channels());
  wav.decodeFrames(bytes.data(), frames, samples.data());
  return samples;
}

// Every file the reader takes is read the same from a pipe, which cannot go back: as far as its
// audio on opening, the audio then as it comes. Only a file whose fmt chunk follows its audio
// cannot be read so.
TEST_F(WavFileTest, ReadsEveryFileFromAStreamAsItWouldFromTheFile)
{
  const std::atomic<bool> stop{false};
  for (const GoodCase& c : goodCases())
  {
    SCOPED_TRACE(c.what);
    int writeEnd = -1;
    const int fd = pipeHolding(c.file, &writeEnd);
    WavFile wav;
    std::string error;
    const bool opened = wav.openStream(fd, 2, stop, error);
    // What follows the audio of a declared size is not audio.
    const Bytes trailer = chunk("LIST", {'x', 'y'});
    if (opened && wav.streamDataBytes())
    {
      EXPECT_EQ(::write(writeEnd, trailer.data(), trailer.size()), ssize_t(trailer.size()));
    }
    ::close(writeEnd);
    if (std::string(c.what).starts_with("data before fmt"))
    {
      EXPECT_FALSE(opened);
      EXPECT_EQ(error, "standard input: the data chunk comes before the fmt chunk, which a "
                       "stream cannot go back to");
      ::close(fd);
      continue;
    }
    ASSERT_TRUE(opened) << error;
    EXPECT_TRUE(wav.isWav());
    EXPECT_EQ(wav.sampleRate(), c.rate);
    EXPECT_EQ(wav.channels(), c.channels);
    EXPECT_EQ(streamSamples(wav, fd), c.samples);
    ::close(fd);
  }
}

// A stream that does not begin as a WAV file does is raw floats of the host's channels, every
// byte of it audio; so is one that ends before a WAV header could.
TEST_F(WavFileTest, AStreamWithoutAWavHeaderIsRawFloats)
{
  const Bytes floats = samplesFloat();
  Bytes riffNotWave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  riffNotWave.insert(riffNotWave.end(), floats.begin(), floats.end());
  const struct
  {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"floats", floats},
      {"RIFF but not WAVE", riffNotWave},
      {"the first bytes of a header, then the end", {'R', 'I', 'F', 'F', 1, 2, 3, 4}},
      {"nothing", {}},
  };
  const std::atomic<bool> stop{false};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const int fd = pipeHolding(c.bytes);
    WavFile wav;
    std::string error;
    ASSERT_TRUE(wav.openStream(fd, 2, stop, error)) << error;
    EXPECT_FALSE(wav.isWav());
    EXPECT_EQ(wav.channels(), 2u);
    EXPECT_EQ(wav.frameBytes(), 8u);
    EXPECT_FALSE(wav.streamDataBytes());
    const std::vector<float> samples = streamSamples(wav, fd);
    const auto* played = reinterpret_cast<const uint8_t*>(samples.data());
    EXPECT_EQ(Bytes(played, played + samples.size() * sizeof(float)),
              Bytes(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(c.bytes.size() / 8 * 8)));
    ::close(fd);
  }
}

// A header the stream cuts short, or one refused as the file would be, names standard input; a
// stop while the stream keeps quiet ends the wait.
TEST_F(WavFileTest, AStreamsHeaderIsRefusedAsAFilesIs)
{
  const Bytes good = riff({chunk("fmt ", fmtBody(1, 2, 48000, 16)), chunk("data", samples16())});
  const std::atomic<bool> stop{false};
  const struct
  {
    const char* what;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"cut inside fmt", Bytes(good.begin(), good.begin() + 30),
       "standard input: truncated (the stream ends early)"},
      {"no data chunk", riff({chunk("fmt ", fmtBody(1, 2, 48000, 16))}),
       "standard input: truncated (the stream ends early)"},
      {"8-bit", riff({chunk("fmt ", fmtBody(1, 1, 8000, 8)), chunk("data", {1, 2})}),
       "standard input: unsupported format (format 1, 8-bit; 16/24/32-bit integer PCM and "
       "32/64-bit float are supported)"},
      // Nothing is cut: the size promises part of a frame at the end.
      {"a data size of part of a frame", withSizes(good, 0xFFFFFFFF, 0xFFFFFFFE),
       "standard input: the data chunk's size is not a whole number of frames"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    const int fd = pipeHolding(c.bytes);
    WavFile wav;
    std::string error;
    EXPECT_FALSE(wav.openStream(fd, 2, stop, error));
    EXPECT_EQ(error, c.error);
    ::close(fd);
  }

  int writeEnd = -1;
  const int fd = pipeHolding({'R', 'I', 'F'}, &writeEnd);
  const std::atomic<bool> stopped{true};
  WavFile wav;
  std::string error;
  EXPECT_FALSE(wav.openStream(fd, 2, stopped, error));
  EXPECT_EQ(error, "standard input: interrupted before its audio began; nothing was played");
  ::close(fd);
  ::close(writeEnd);
}

} // namespace
} // namespace orvane::host
