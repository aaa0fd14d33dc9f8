/*
 * Checks WavWriter by writing through open, append and finish into a fresh folder per test, then
 * reading the raw bytes back and checking little-endian header fields at fixed offsets. Audio is
 * read again through WavFile and compared bit for bit with what was written. The tests cover four
 * cases: a regular file that appears under its name only once finish succeeds, a FIFO whose header
 * sizes read as 0xFFFFFFFF, an empty recording, and a writer that is dropped or cannot open. Each
 * test calls open first, then any number of appends, then finish.
 */
#include "host/WavWriter.h"
#include "host/WavFile.h"
#include "tests/host/FifoReader.h"
#include "tests/host/WavSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace orvane::host
{
namespace
{

namespace fs = std::filesystem;

class WavWriterTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The process id and the test's name keep parallel test processes, and the tests within one
    // process, out of each other's folders.
    mDir = fs::temp_directory_path() /
           ("wavwriter-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears a folder that a killed earlier run with the same pid and test name may have left
    // behind.
    fs::remove_all(mDir);
    fs::create_directories(mDir);
  }
  void TearDown() override { fs::remove_all(mDir); }

  std::vector<uint8_t> readBytes(const fs::path& path)
  {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Counts every entry in the folder, so a temporary file left beside the output would raise the
  // count.
  size_t entries() { return size_t(std::distance(fs::directory_iterator(mDir), {})); }

  fs::path mDir;
};

// Reads an unsigned 32-bit little-endian value at byte offset `at`; for example, bytes 0x10 0x00
// 0x00 0x00 give 16. There is no bounds check, so callers assert the size first.
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}

// Values a float WAV must carry bit for bit, including those a careless writer would convert or
// clip: above full scale, negative zero, a subnormal, infinity and NaN.
std::vector<float> awkwardSamples()
{
  // Eight special values plus 1000 sine samples make 1008 values. The count is even, so stereo
  // gets 504 whole frames with nothing left over.
  std::vector<float> s = {0.5f,
                          -0.0f,
                          1.75f,
                          -3.0f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          1e-30f};
  for (int i = 0; i < 1000; ++i)
    s.push_back(std::sin(float(i) * 0.01f));
  return s;
}

TEST_F(WavWriterTest, RoundTripsBitExactInMonoAndStereo)
{
  for (uint32_t channels : {1u, 2u})
  {
    SCOPED_TRACE(channels);
    const fs::path path = mDir / ("out" + std::to_string(channels) + ".wav");
    const std::vector<float> samples = awkwardSamples();
    const size_t frames = samples.size() / channels;
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, 44100, channels, error)) << error;
    // In uneven pieces, as the output writer's thread delivers them.
    ASSERT_TRUE(writer.append(samples.data(), 3, error)) << error;
    // The second piece starts 3 frames in, which is 3 samples for mono and 6 for stereo.
    ASSERT_TRUE(writer.append(samples.data() + 3 * channels, frames - 3, error)) << error;
    EXPECT_FALSE(fs::exists(path)) << "the file appears only when it is complete";
    ASSERT_TRUE(writer.finish(error)) << error;
    // Each pass of the loop leaves one finished file, so the count is 1 after mono and 2 after
    // stereo.
    EXPECT_EQ(entries(), size_t(channels)) << "no temporary file is left behind";

    const std::vector<uint8_t> bytes = readBytes(path);
    // Stereo example: 504 frames × 2 channels × 4 bytes gives 4032 bytes after the header.
    ASSERT_EQ(bytes.size(), WavWriter::kHeaderSize + frames * channels * 4);
    // The RIFF size counts everything after its own 8-byte id and size field.
    EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);       // RIFF size
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), 3);        // IEEE float
    EXPECT_EQ(le32(bytes, 46), frames);                // fact: frames
    EXPECT_EQ(le32(bytes, 54), frames * channels * 4); // data size

    WavFile wav;
    ASSERT_TRUE(wav.open(path, error)) << error;
    EXPECT_EQ(wav.sampleRate(), 44100u);
    EXPECT_EQ(wav.channels(), channels);
    const std::vector<float> read = wavSamples(wav);
    ASSERT_EQ(read.size(), frames * channels);
    // Compares bytes rather than floats, so NaN and -0.0 must match bit for bit.
    EXPECT_EQ(std::memcmp(read.data(), samples.data(), frames * channels * 4), 0);
  }
}

// Into a pipe the header cannot be gone back to: its sizes say "unknown", as a stream reader such
// as ffmpeg expects, and the audio follows it unchanged.
TEST_F(WavWriterTest, IntoAFifoTheSizesAreUnknownAndTheAudioFollowsTheHeader)
{
  const fs::path path = mDir / "fifo";
  test::FifoReader reader(path.string());
  ASSERT_TRUE(reader.made());
  const std::vector<float> samples = awkwardSamples();
  const size_t frames = samples.size() / 2;
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, 48000, 2, error)) << error;
  reader.start();
  ASSERT_TRUE(writer.append(samples.data(), frames, error)) << error;
  ASSERT_TRUE(writer.finish(error)) << error;
  const std::vector<uint8_t>& bytes = reader.bytes();
  ASSERT_EQ(bytes.size(), WavWriter::kHeaderSize + frames * 2 * 4);
  constexpr uint32_t kUnknown = 0xFFFFFFFF;
  EXPECT_EQ(le32(bytes, 4), kUnknown);  // RIFF size
  EXPECT_EQ(le32(bytes, 46), kUnknown); // fact: frames
  EXPECT_EQ(le32(bytes, 54), kUnknown); // data size
  EXPECT_EQ(bytes[20] | (bytes[21] << 8), 3);
  // The first sample starts right at kHeaderSize, with no padding in between.
  EXPECT_EQ(std::memcmp(bytes.data() + WavWriter::kHeaderSize, samples.data(), frames * 2 * 4), 0);
  // The only entry is the FIFO itself; no temporary file was made beside it.
  EXPECT_EQ(entries(), 1u) << "nothing beside the FIFO";
}

TEST_F(WavWriterTest, AnEmptyRecordingIsAValidFile)
{
  const fs::path path = mDir / "empty.wav";
  WavWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, 48000, 2, error));
  ASSERT_TRUE(writer.finish(error)) << error;
  WavFile wav;
  ASSERT_TRUE(wav.open(path, error)) << error;
  EXPECT_EQ(wav.frames(), 0u);
}

TEST_F(WavWriterTest, DroppedOrFailedWritesLeaveNothingAndKeepAnOldFile)
{
  const fs::path path = mDir / "keep.wav";
  // Leaves 13 bytes of older content at the target name.
  std::ofstream(path) << "previous take";
  {
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, 48000, 2, error));
    const float frame[2] = {0.25f, -0.25f};
    ASSERT_TRUE(writer.append(frame, 1, error));
  } // dropped without finish
  EXPECT_EQ(entries(), 1u);
  // The old file keeps its 13 bytes because the dropped writer never replaced it.
  EXPECT_EQ(readBytes(path).size(), std::string("previous take").size());

  WavWriter writer;
  std::string error;
  const fs::path missing = mDir / "missing" / "out.wav";
  EXPECT_FALSE(writer.open(missing, 48000, 2, error));
  // The message names the requested path and its missing parent folder, followed by the system's
  // error text.
  EXPECT_EQ(error, "cannot write " + missing.string() + ": folder " +
                       missing.parent_path().string() + ": No such file or directory")
      << "the error names the file as given, not its temporary file";
}

} // namespace
} // namespace orvane::host
