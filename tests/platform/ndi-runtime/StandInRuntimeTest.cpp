/*
 * Loads the NDI runtime library from the bundle once and drives it through its send function
 * table, checking what it did through its probe. The tests cover a name held while its source
 * lives, audio frames accepted or refused with a reason, and accepted audio written to a WAV
 * capture file. The fixture fails a test when the table or the probe is missing, and clears the
 * probe's records after each test. Frames come from planar rows whose values encode channel and
 * frame, so the captured samples can be checked one by one.
 */
#include "platform/ndi-runtime/NdiRuntimeProbe.h"
#include "platform/ndi/NdiLib.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Each row is 1920 floats wide, more than any frame here uses; the rest of the row holds -9, which
// would show in the capture if the stride were ignored.
constexpr int kStrideFloats = 1920;

struct Library
{
  const NDIlib_v6* table = nullptr;
  const NdiRuntimeProbe* probe = nullptr;
};

const Library& library()
{
  // A function-local static, so the library is opened and its two entries looked up once per
  // process; a failed dlopen or a missing symbol leaves a null field for SetUp to catch.
  static const Library lib = []
  {
    Library result;
    void* handle = dlopen(ORVANE_BUNDLE_DIR "/Contents/Frameworks/libndi.dylib", RTLD_NOW);
    if (handle == nullptr)
      return result;
    const auto load = reinterpret_cast<NDIlib_v6_3_load_t>(dlsym(handle, ndilib::kLoadSymbol));
    const auto probe = reinterpret_cast<NdiRuntimeProbeEntry>(dlsym(handle, ndilib::kProbeSymbol));
    result.table = load != nullptr ? load() : nullptr;
    result.probe = probe != nullptr ? probe() : nullptr;
    return result;
  }();
  return lib;
}

// Every setting is zero apart from the name.
NDIlib_send_instance_t create(const char* name)
{
  NDIlib_send_create_t settings{};
  settings.p_ndi_name = name;
  return library().table->send_create(&settings);
}

// Expects 1 from the probe for the name; otherwise the test fails, but zeroed stats still come
// back.
NdiRuntimeSourceStats stats(const char* name)
{
  NdiRuntimeSourceStats out{};
  EXPECT_EQ(library().probe->stats(name, &out), 1) << name;
  return out;
}

// Planar audio of `channels` rows `kStrideFloats` apart: channel c, frame i holds c * 1000 + i + 1.
std::vector<float> planar(int channels, int samples)
{
  // Worked: channel 1, frame 0 sits at index 1920 and holds 1001; frame 479 of channel 0 holds
  // 480.
  std::vector<float> rows(static_cast<size_t>(channels) * kStrideFloats, -9.0f);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < samples; ++i)
      rows[static_cast<size_t>(c) * kStrideFloats + static_cast<size_t>(i)] =
          static_cast<float>(c * 1000 + i + 1);
  return rows;
}

// The frame only points at rows, so rows must outlive every send of it.
NDIlib_audio_frame_v3_t frameOf(const std::vector<float>& rows, int rate, int channels, int samples)
{
  NDIlib_audio_frame_v3_t frame{};
  frame.sample_rate = rate;
  frame.no_channels = channels;
  frame.no_samples = samples;
  frame.timecode = ndilib::kTimecodeSynthesize;
  frame.FourCC = ndilib::kFourCCPlanarFloat;
  frame.p_data = reinterpret_cast<const uint8_t*>(rows.data());
  // 1920 floats × 4 bytes = 7680 bytes from one channel's row to the next.
  frame.channel_stride_in_bytes = kStrideFloats * static_cast<int>(sizeof(float));
  return frame;
}

class StandInRuntimeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(library().table, nullptr);
    ASSERT_NE(library().probe, nullptr);
  }
  // Clears the probe's records; FramesAreChecked also calls it for each case, so each case's
  // counts start from zero.
  void TearDown() override { library().probe->forget(); }
};

// A live source holds its name; the runtime names sources "MACHINE (name)".
TEST_F(StandInRuntimeTest, NamesAreHeldWhileTheSourceLives)
{
  NDIlib_send_instance_t first = create("Held");
  ASSERT_NE(first, nullptr);
  // A name already live, an empty name and null settings are each refused.
  EXPECT_EQ(create("Held"), nullptr);
  EXPECT_EQ(create(""), nullptr);
  EXPECT_EQ(library().table->send_create(nullptr), nullptr);

  const NDIlib_source_t* source = library().table->send_get_source_name(first);
  ASSERT_NE(source, nullptr);
  const std::string full = source->p_ndi_name;
  // Everything before " (Held)" is the machine part, which must be non-empty and hold no lowercase
  // letter.
  ASSERT_TRUE(full.ends_with(" (Held)")) << full;
  const std::string machine = full.substr(0, full.size() - std::strlen(" (Held)"));
  EXPECT_FALSE(machine.empty());
  for (const char c : machine)
    EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << full;

  library().table->send_destroy(first);
  // A destroyed source gives no name, and its name can be taken again.
  EXPECT_EQ(library().table->send_get_source_name(first), nullptr);
  NDIlib_send_instance_t second = create("Held");
  EXPECT_NE(second, nullptr);
  // Two creations: the refused duplicate did not count.
  EXPECT_EQ(stats("Held").creations, 2);
  library().table->send_destroy(second);
  EXPECT_EQ(library().probe->liveSources(), 0);
}

// Every frame is checked; a frame that is not planar float audio of a sane shape is refused.
TEST_F(StandInRuntimeTest, FramesAreChecked)
{
  struct Case
  {
    const char* label;
    void (*spoil)(NDIlib_audio_frame_v3_t&);
    const char* reason; // null: accepted
  };
  // Each case spoils one field of a good 2 × 480 frame; a stride of 400 bytes is 100 floats, fewer
  // than the 480 samples of a row, so the rows would overlap.
  const Case cases[] = {
      {"good", [](NDIlib_audio_frame_v3_t&) {}, nullptr},
      {"interleaved",
       [](NDIlib_audio_frame_v3_t& f) { f.FourCC = ndilib::fourCC('F', 'L', 'T', 'i'); }, "FourCC"},
      {"rate 0", [](NDIlib_audio_frame_v3_t& f) { f.sample_rate = 0; }, "sample rate"},
      {"no channels", [](NDIlib_audio_frame_v3_t& f) { f.no_channels = 0; }, "channel count"},
      {"no samples", [](NDIlib_audio_frame_v3_t& f) { f.no_samples = 0; }, "sample count"},
      {"overlapping rows", [](NDIlib_audio_frame_v3_t& f) { f.channel_stride_in_bytes = 400; },
       "channel stride"},
      {"no data", [](NDIlib_audio_frame_v3_t& f) { f.p_data = nullptr; }, "no audio data"},
  };
  const std::vector<float> rows = planar(2, 480);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.label);
    NDIlib_send_instance_t source = create("Checked");
    ASSERT_NE(source, nullptr);
    NDIlib_audio_frame_v3_t frame = frameOf(rows, 48000, 2, 480);
    c.spoil(frame);
    library().table->send_send_audio_v3(source, &frame);
    const NdiRuntimeSourceStats s = stats("Checked");
    if (c.reason == nullptr)
    {
      EXPECT_EQ(s.frames, 1);
      EXPECT_EQ(s.rejected, 0);
    }
    else
    {
      EXPECT_EQ(s.frames, 0);
      EXPECT_EQ(s.rejected, 1);
      // The rejection text must contain the case's reason.
      EXPECT_NE(std::string(s.lastRejection).find(c.reason), std::string::npos) << s.lastRejection;
    }
    library().table->send_destroy(source);
    library().probe->forget();
  }
}

// WAV fields are little-endian, read byte by byte.
uint32_t read32(const std::vector<unsigned char>& bytes, size_t at)
{
  return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
         (uint32_t(bytes[at + 3]) << 24);
}

uint16_t read16(const std::vector<unsigned char>& bytes, size_t at)
{
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::vector<unsigned char> readFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  // A missing file reads as an empty vector, which then fails the size check.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The capture file is a whole float WAV file after every frame, holding the planar frames
// interleaved back; frames of another format than the first are left out, said once on standard
// error and counted.
TEST_F(StandInRuntimeTest, CaptureInterleavesThePlanarFrames)
{
  // Includes the process id, so concurrent runs write different files.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("orvane-ndi-capture-" + std::to_string(getpid()) + ".wav");
  setenv("NDI_RUNTIME_CAPTURE", path.c_str(), 1);
  NDIlib_send_instance_t source = create("Captured");
  ASSERT_NE(source, nullptr);

  const std::vector<float> rows = planar(2, 480);
  const NDIlib_audio_frame_v3_t frame = frameOf(rows, 48000, 2, 480);
  library().table->send_send_audio_v3(source, &frame);
  std::vector<unsigned char> bytes = readFile(path);
  // A 58-byte header (12 RIFF, 26 fmt with an 18-byte body, 12 fact, 8 data) plus 480 frames × 2
  // channels × 4 bytes gives 3898 bytes in all.
  ASSERT_EQ(bytes.size(), 58u + 480 * 2 * 4);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The RIFF size excludes the first 8 bytes: 3890 here.
  EXPECT_EQ(read32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(read16(bytes, 20), 3); // IEEE float
  EXPECT_EQ(read16(bytes, 22), 2); // channels
  EXPECT_EQ(read32(bytes, 24), 48000u);
  EXPECT_EQ(read16(bytes, 34), 32);   // bits
  EXPECT_EQ(read32(bytes, 46), 480u); // fact: frames
  EXPECT_EQ(std::string(bytes.begin() + 50, bytes.begin() + 54), "data");
  EXPECT_EQ(read32(bytes, 54), 480u * 2 * 4);

  // Read first, so only the two frames skipped below are compared.
  const int64_t skipped = library().probe->captureSkipped();
  const std::vector<float> mono = planar(1, 480);
  const NDIlib_audio_frame_v3_t other = frameOf(mono, 48000, 1, 480);
  ::testing::internal::CaptureStderr();
  library().table->send_send_audio_v3(source, &other);
  library().table->send_send_audio_v3(source, &other);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Two mono frames give one message and two counts.
  EXPECT_EQ(said,
            "ndi-runtime: a 1-channel frame at 48000 Hz is left out of the capture file, which "
            "holds 2-channel audio at 48000 Hz; such frames are counted\n");
  EXPECT_EQ(library().probe->captureSkipped(), skipped + 2);
  const std::vector<float> shorter = planar(2, 100);
  // A 100-frame stereo frame matches the first format and is appended, giving 580 frames, with the
  // header's counts rewritten.
  const NDIlib_audio_frame_v3_t last = frameOf(shorter, 48000, 2, 100);
  library().table->send_send_audio_v3(source, &last);
  library().table->send_destroy(source);
  unsetenv("NDI_RUNTIME_CAPTURE");

  bytes = readFile(path);
  ASSERT_EQ(bytes.size(), 58u + 580 * 2 * 4);
  EXPECT_EQ(read32(bytes, 46), 580u);
  std::vector<float> samples((bytes.size() - 58) / 4);
  std::memcpy(samples.data(), bytes.data() + 58, samples.size() * 4);
  for (size_t i = 0; i < 580; ++i)
  {
    // Worked: i = 480 is frame 0 of the second stereo frame, so left is 1 and right is 1001.
    const float n = static_cast<float>((i < 480 ? i : i - 480) + 1);
    ASSERT_EQ(samples[2 * i], n) << i;
    ASSERT_EQ(samples[2 * i + 1], 1000.0f + n) << i;
  }
  std::filesystem::remove(path);
}

// Frames left out of the capture are said again, with their count, when the process exits; a
// capture file that cannot be made leaves out every frame.
TEST_F(StandInRuntimeTest, LeftOutFramesAreCountedAtExit)
{
  // The folder is never created, so the capture file cannot be made.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvane-ndi-no-folder-" + std::to_string(getpid()));
  // The block runs in a child process, so its setenv and exit do not touch this one; exit 0 needs
  // all three frames counted, and the pattern needs the create error followed by the count said at
  // exit.
  EXPECT_EXIT(
      {
        setenv("NDI_RUNTIME_CAPTURE", (folder / "capture.wav").c_str(), 1);
        NDIlib_send_instance_t source = create("Uncaptured");
        const std::vector<float> rows = planar(2, 480);
        const NDIlib_audio_frame_v3_t frame = frameOf(rows, 48000, 2, 480);
        for (int i = 0; i < 3; ++i)
          library().table->send_send_audio_v3(source, &frame);
        std::exit(library().probe->captureSkipped() == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "cannot create .*capture.wav.*\n.*ndi-runtime: 3 audio frames were left out of the capture "
      "file\n");
}

} // namespace
