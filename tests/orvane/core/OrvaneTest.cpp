// The plug-in class on its own: parameter texts, the audio callback's pass-through and what it
// writes into the capture rings, and the instance's life cycle.
#include "orvane/Orvane.h"

#include "orvane/stream/DenormalGuard.h"
#include "orvane/stream/FeedNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

using orvane::stream::FeedFifo;
using orvane::stream::FeedInput;

namespace
{

// Builds the instance info the Orvane constructor takes; only the view factory class name is
// filled in.
iplug::InstanceInfo instanceInfo()
{
  iplug::InstanceInfo info;
  info.cocoaViewFactoryClassName = "Orvane_View";
  return info;
}

// Orvane with the host's side of the framework in reach.
class Harness : public Orvane
{
public:
  Harness()
      : Orvane(instanceInfo())
  {
  }
  // Sets how many channels the framework reports as connected on each side. process() calls this
  // before every block, so a test can change the layout between blocks.
  void connect(int inputs, int outputs)
  {
    SetChannelConnections(iplug::kInput, inputs);
    SetChannelConnections(iplug::kOutput, outputs);
  }
  void setRate(double rate) { SetSampleRate(rate); }
  void setOffline(bool offline) { SetRenderingOffline(offline); }
  void set(int param, double value) { GetParam(param)->Set(value); }
  // Formats value through the parameter's own display routine and returns the text as a
  // std::string, leaving the parameter's current value alone.
  std::string display(int param, double value)
  {
    WDL_String text;
    GetParam(param)->GetDisplay(value, false, text);
    return text.Get();
  }
};

// Host buffers: `inputs` channels of input (or none), `outputs` of output.
struct Block
{
  // Outputs start at -9.0, so any output channel the plug leaves unwritten fails the comparison
  // instead of matching by chance. For example, the zero-input layouts expect 0.0 there.
  Block(int inputs, int outputs, int frames)
      : frames(frames)
      , in(static_cast<size_t>(inputs), std::vector<double>(static_cast<size_t>(frames)))
      , out(static_cast<size_t>(outputs), std::vector<double>(static_cast<size_t>(frames), -9.0))
  {
    // The pointers are taken only after every channel vector has its final size. Nothing resizes
    // them later, so the pointers stay valid for the Block's life.
    for (auto& channel : in)
      inPointers.push_back(channel.data());
    for (auto& channel : out)
      outPointers.push_back(channel.data());
  }
  // Channel c, frame i: (c + 1) * 0.1 + i * 1e-4, so every sample is distinct and below 1.
  Block& ramp()
  {
    // Example: channel 1, frame 31 gives 0.2 + 0.0031 = 0.2031, the value the in-place check below
    // expects.
    for (size_t c = 0; c < in.size(); ++c)
      for (int i = 0; i < frames; ++i)
        in[c][static_cast<size_t>(i)] = static_cast<double>(c + 1) * 0.1 + i * 1e-4;
    return *this;
  }
  Block& constant(double value)
  {
    for (auto& channel : in)
      std::fill(channel.begin(), channel.end(), value);
    return *this;
  }
  // A Block with no input channels hands the plug a null input array, like a host that supplies no
  // input buffers; the gap blocks rely on this.
  double** inputs() { return in.empty() ? nullptr : inPointers.data(); }
  double** outputs() { return outPointers.data(); }

  int frames;
  std::vector<std::vector<double>> in;
  std::vector<std::vector<double>> out;
  std::vector<double*> inPointers;
  std::vector<double*> outPointers;
};

// Expected linear gain, with -60 dB and below as silence, matching the "-inf" text. For example,
// -6 dB gives about 0.501 and 12 dB about 3.981. Exact comparisons against this value assume the
// plug rounds the same way.
float gainOf(double db)
{
  return db <= -60.0 ? 0.0f : static_cast<float>(std::pow(10.0, db / 20.0));
}

struct OrvaneCore : ::testing::Test
{
  void process(Block& block, int inputs)
  {
    plug.connect(inputs, static_cast<int>(block.out.size()));
    plug.ProcessBlock(block.inputs(), block.outputs(), block.frames);
  }
  // Dereferences without a check, so it is called only after open(); a closed input's fifo is
  // null.
  FeedFifo& ring(FeedInput& input) { return *input.fifo(); }

  // Each TEST_F builds a fresh instance, so every ring starts at head 0.
  Harness plug;
};

} // namespace

TEST_F(OrvaneCore, DisplayTexts)
{
  struct Case
  {
    int param;
    double value;
    double rate;
    const char* text;
  };
  // Worked cases: 40 ms at 44100 is 1764 frames. 10.5 ms at 44100 shows 11 ms but 463 frames (10.5
  // × 44.1 = 463.05), so the frame count comes from the unrounded value. -0.04 keeps its sign as
  // "-0.0".
  const Case cases[] = {
      {Orvane::kParamNdiLevel, -60.0, 48000, "-inf"},
      {Orvane::kParamSrtLevel, -59.9, 48000, "-59.9"},
      {Orvane::kParamSrtLevel, -100.0, 48000, "-inf"},
      {Orvane::kParamNdiLevel, 12.0, 48000, "12.0"},
      {Orvane::kParamNdiLevel, -0.04, 48000, "-0.0"},
      {Orvane::kParamNdiBuffer, 40.0, 44100, "40 ms \u00b7 1764"},
      {Orvane::kParamSrtBuffer, 40.0, 48000, "40 ms \u00b7 1920"},
      {Orvane::kParamSrtBuffer, 10.5, 44100, "11 ms \u00b7 463"},
      {Orvane::kParamSrtBitrate, 0, 48000, "auto 192 kbps"},
      {Orvane::kParamSrtBitrate, 1, 48000, "96 kbps"},
      {Orvane::kParamSrtBitrate, 3, 48000, "160 kbps"},
      {Orvane::kParamSrtBitrate, 4, 48000, "192 kbps"},
      {Orvane::kParamSrtLatency, 200.0, 48000, "200"},
      {Orvane::kParamSrtLatency, 120.5, 48000, "121"},
      {Orvane::kParamSrtMode, 0, 48000, "Caller"},
      {Orvane::kParamSrtMode, 1, 48000, "Listener"},
      {Orvane::kParamSrtCodec, 0, 48000, "AAC"},
      {Orvane::kParamSrtCodec, 1, 48000, "PCM"},
      {Orvane::kParamBypass, 0, 48000, "off"},
      {Orvane::kParamNdi, 1, 48000, "on"},
      {Orvane::kParamSrtPort, 9000, 48000, "9000"},
  };
  for (const Case& c : cases)
  {
    // The rate is set per case because the buffer texts convert milliseconds to frames at the
    // current sample rate.
    plug.setRate(c.rate);
    EXPECT_EQ(plug.display(c.param, c.value), c.text) << c.param << " " << c.value;
  }
}

// The automatic bit rate follows what the SRT output last captured.
TEST_F(OrvaneCore, AutomaticBitrateFollowsTheCapturedChannels)
{
  // Only an open SRT input captures, so the automatic rate reads 96 after the mono block and 192
  // after the stereo one.
  plug.srtInput().open();
  Block mono(1, 1, 64);
  process(mono.ramp(), 1);
  EXPECT_EQ(plug.display(Orvane::kParamSrtBitrate, 0), "auto 96 kbps");
  Block stereo(2, 2, 64);
  process(stereo.ramp(), 2);
  EXPECT_EQ(plug.display(Orvane::kParamSrtBitrate, 0), "auto 192 kbps");
}

TEST_F(OrvaneCore, PassesTheAudioThroughEveryLayout)
{
  struct Case
  {
    int inputs;
    int outputs;
  };
  const Case cases[] = {{1, 1}, {2, 2}, {1, 2}, {2, 1}, {0, 2}, {0, 1}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.inputs << " in, " << c.outputs << " out");
    Block block(c.inputs, c.outputs, 128);
    process(block.ramp(), c.inputs);
    for (int ch = 0; ch < c.outputs; ++ch)
    {
      // An output beyond the inputs is expected to copy input 0. Two inputs into one output drop
      // channel 1, and no inputs give silence.
      const int source = ch < c.inputs ? ch : 0;
      for (int i = 0; i < block.frames; ++i)
      {
        const double expected = c.inputs == 0 ? 0.0 : block.in[static_cast<size_t>(source)][i];
        ASSERT_EQ(block.out[static_cast<size_t>(ch)][i], expected) << ch << " " << i;
      }
    }
  }

  // The host may hand the same buffers in and out.
  Block block(2, 2, 32);
  block.ramp();
  plug.connect(2, 2);
  // The same arrays serve as input and output, so channel 1 must come through unchanged.
  plug.ProcessBlock(block.inputs(), block.inputs(), block.frames);
  EXPECT_EQ(block.in[1][31], 0.2 + 31e-4);
}

TEST_F(OrvaneCore, TheFeedCarriesTheInputChannelsWhateverTheOutputs)
{
  plug.ndiInput().open();
  plug.srtInput().open();

  Block monoToStereo(1, 2, 16);
  process(monoToStereo.ramp(), 1);
  FeedFifo& ndi = ring(plug.ndiInput());
  // The feed's channel count follows the inputs, here 1, not the two outputs, and the ring's
  // second channel reads zero.
  EXPECT_EQ(plug.ndiInput().channels(), 1);
  ASSERT_EQ(ndi.head(), 16u);
  for (uint64_t i = 0; i < 16; ++i)
  {
    EXPECT_EQ(ndi.sample(i, 0), static_cast<float>(monoToStereo.in[0][i]));
    EXPECT_EQ(ndi.sample(i, 1), 0.0f);
  }

  Block stereoToMono(2, 1, 16);
  process(stereoToMono.ramp(), 2);
  EXPECT_EQ(plug.srtInput().channels(), 2);
  FeedFifo& srt = ring(plug.srtInput());
  // SRT was open during the mono block too, so its head is at 32. The positions read here are
  // absolute, starting at 16.
  ASSERT_EQ(srt.head(), 32u);
  for (uint64_t i = 0; i < 16; ++i)
  {
    EXPECT_EQ(srt.sample(16 + i, 0), static_cast<float>(stereoToMono.in[0][i]));
    EXPECT_EQ(srt.sample(16 + i, 1), static_cast<float>(stereoToMono.in[1][i]));
  }
  // The ramp rises, so each channel's peak is its frame 15 (0.1015 and 0.2015). takePeak resets
  // the peak, which is why the second call on channel 1 returns 0.
  EXPECT_EQ(plug.srtInput().takePeak(0), static_cast<float>(stereoToMono.in[0][15]));
  EXPECT_EQ(plug.srtInput().takePeak(1), static_cast<float>(stereoToMono.in[1][15]));
  EXPECT_EQ(plug.srtInput().takePeak(1), 0.0f);

  // Missing input buffers reach no ring.
  Block none(0, 2, 16);
  // Null input buffers leave both heads at 32.
  process(none, 0);
  EXPECT_EQ(ndi.head(), 32u);
  EXPECT_EQ(srt.head(), 32u);
}

// Between two blocks at different levels the second ramps linearly and ends exactly on the new
// gain, for any pair of levels and block length.
TEST_F(OrvaneCore, LevelChangesRampToExactlyTheTarget)
{
  const double levels[][2] = {{0, -6},    {-6, 0},    {12, -60},    {-60, 12},   {-0.1, -59.9},
                              {3.3, 3.3}, {-20, 7.7}, {-59.9, -60}, {11.9, -0.3}};
  // A one-frame block must land directly on the new gain.
  const int lengths[] = {1, 3, 441, 512, 1000};
  plug.ndiInput().open();
  FeedFifo& fifo = ring(plug.ndiInput());
  for (const auto& pair : levels)
  {
    for (int frames : lengths)
    {
      SCOPED_TRACE(testing::Message() << pair[0] << " -> " << pair[1] << " dB, " << frames);
      // A block without input between pairs makes the first block start flat at pair[0] instead of
      // ramping from the previous pair's level.
      Block gap(0, 2, 1);
      process(gap, 0);
      plug.set(Orvane::kParamNdiLevel, pair[0]);
      Block first(2, 2, frames);
      process(first.constant(1.0), 2);
      plug.set(Orvane::kParamNdiLevel, pair[1]);
      const uint64_t start = fifo.head();
      Block second(2, 2, frames);
      process(second.constant(1.0), 2);

      const float g0 = gainOf(pair[0]);
      const float g1 = gainOf(pair[1]);
      EXPECT_EQ(fifo.sample(start - 1, 0), g0) << "the first block is flat";
      EXPECT_EQ(fifo.sample(start + frames - 1, 0), g1);
      EXPECT_EQ(fifo.sample(start + frames - 1, 1), g1);
      for (int i = 0; i + 1 < frames; ++i)
      {
        // Frame i reaches (i + 1) / frames of the way, so the last frame is exactly g1; that frame
        // is checked exactly above and left out here. Example, 0 to -6 dB over 3 frames: about
        // 0.834, 0.668, then 0.501.
        const float expected = g0 + (g1 - g0) * static_cast<float>(i + 1) / frames;
        ASSERT_NEAR(fifo.sample(start + i, 0), expected, 1e-6f) << i;
      }
    }
  }
}

// After a gap (output just opened, a block without input, a block without frames) the next block
// starts at the current level instead of ramping from an old one.
TEST_F(OrvaneCore, ABlockAfterAGapStartsAtTheCurrentLevel)
{
  plug.set(Orvane::kParamSrtLevel, -6.0);
  plug.srtInput().open();
  FeedFifo& fifo = ring(plug.srtInput());
  Block block(2, 2, 8);
  process(block.constant(1.0), 2);
  // The level was set before open(), and the first captured sample already carries it, with no
  // ramp from a default.
  EXPECT_EQ(fifo.sample(0, 0), gainOf(-6.0)) << "just opened";

  enum Gap
  {
    kNoInput,
    kNoFrames,
    kClosed
  };
  for (Gap gap : {kNoInput, kNoFrames, kClosed})
  {
    SCOPED_TRACE(gap);
    // kNoFrames keeps two inputs but zero frames; kClosed reopens the input, which resets its ring
    // head.
    Block empty(gap == kNoInput ? 0 : 2, 2, gap == kNoFrames ? 0 : 8);
    if (gap == kClosed)
      plug.srtInput().close();
    process(empty.constant(1.0), gap == kNoInput ? 0 : 2);
    if (gap == kClosed)
      plug.srtInput().open();
    plug.set(Orvane::kParamSrtLevel, gap == kNoFrames ? 0.0 : 6.0);
    const uint64_t start = fifo.head();
    process(block.constant(1.0), 2);
    const float target = gainOf(gap == kNoFrames ? 0.0 : 6.0);
    EXPECT_EQ(fifo.sample(start, 0), target);
    EXPECT_EQ(fifo.sample(start + 7, 0), target);
    // Returns to -6 dB and processes a block, so the next gap follows a level other than its
    // target; without the gap, the following block would ramp.
    plug.set(Orvane::kParamSrtLevel, -6.0);
    process(block.constant(1.0), 2);
  }
}

TEST_F(OrvaneCore, OfflineRenderingWritesNothing)
{
  plug.ndiInput().open();
  plug.srtInput().open();
  // Offline, the audio still passes, but neither ring advances and the peak stays 0.
  plug.setOffline(true);
  Block block(2, 2, 256);
  process(block.ramp(), 2);
  EXPECT_EQ(block.out[1][255], block.in[1][255]);
  EXPECT_EQ(ring(plug.ndiInput()).head(), 0u);
  EXPECT_EQ(ring(plug.srtInput()).head(), 0u);
  EXPECT_EQ(plug.ndiInput().peak(0), 0.0f);
}

// At -60 dB the frames still go into the ring, as zeros: they overwrite what was there and move
// the positions on.
TEST_F(OrvaneCore, SilentLevelWritesZerosAndAdvances)
{
  plug.ndiInput().open();
  FeedFifo& fifo = ring(plug.ndiInput());
  // Filling the whole ring with 0.5 means the silent frames, at positions kCapacity onward, land
  // on slots that held nonzero data.
  Block whole(2, 2, static_cast<int>(FeedFifo::kCapacity));
  process(whole.constant(0.5), 2);
  ASSERT_EQ(fifo.sample(0, 0), 0.5f);
  Block gap(0, 2, 1);
  // The gap stops -60 dB from ramping down from 0 dB; otherwise the block would not be all zeros.
  process(gap, 0);

  plug.set(Orvane::kParamNdiLevel, -60.0);
  Block block(2, 2, 512);
  process(block.constant(0.5), 2);
  EXPECT_EQ(fifo.head(), FeedFifo::kCapacity + 512);
  for (uint64_t i = 0; i < 512; ++i)
  {
    ASSERT_EQ(fifo.sample(FeedFifo::kCapacity + i, 0), 0.0f) << i;
    ASSERT_EQ(fifo.sample(FeedFifo::kCapacity + i, 1), 0.0f) << i;
  }
  EXPECT_EQ(block.out[0][511], 0.5) << "the audio itself passes";
}

TEST_F(OrvaneCore, FlushesDenormalsForTheCallbackAndRestoresTheControlWord)
{
  const auto before = orvane::stream::DenormalGuard::controlWord();
  plug.ndiInput().open();
  Block block(1, 1, 4);
  // 1e-40 is a normal double but below the smallest normal float, so it becomes a denormal once
  // converted for the ring.
  process(block.constant(1e-40), 1);
  EXPECT_EQ(ring(plug.ndiInput()).sample(0, 0), 0.0f) << "a denormal float is flushed";
  EXPECT_EQ(orvane::stream::DenormalGuard::controlWord(), before);

  try
  {
    // The guard changes the control word on construction, and its destructor restores it while the
    // exception unwinds.
    const orvane::stream::DenormalGuard guard;
    EXPECT_NE(orvane::stream::DenormalGuard::controlWord(), before);
    throw std::runtime_error("leave");
  }
  catch (const std::runtime_error&)
  {
  }
  EXPECT_EQ(orvane::stream::DenormalGuard::controlWord(), before);
}

// Defaults of a fresh instance. The SRT feed reports 2 channels before any block, which is why the
// first automatic bitrate text above reads 192 kbps.
TEST(OrvaneLife, TextsAndNames)
{
  Harness plug;
  EXPECT_EQ(plug.feedBaseName(), "Orvane");
  WDL_String label("stale");
  plug.trackLabel(label);
  EXPECT_STREQ(label.Get(), "");
  EXPECT_EQ(plug.srtText().host, "");
  plug.setSrtText({"receiver.local", "live/1", "a passphrase"});
  const Orvane::SrtText text = plug.srtText();
  EXPECT_EQ(text.host, "receiver.local");
  EXPECT_EQ(text.streamId, "live/1");
  EXPECT_EQ(text.passphrase, "a passphrase");
  EXPECT_EQ(plug.NPresets(), 1) << "pruned only when the host opens the instance";
  EXPECT_FALSE(plug.ndiInput().isOpen());
  EXPECT_EQ(plug.ndiInput().fifo(), nullptr);
  EXPECT_EQ(plug.srtInput().channels(), 2);
}

TEST(OrvaneLife, DestructionReleasesTheFeedNameClaim)
{
  // A process-wide registry shared by every instance; each claim is keyed by its owner's pointer.
  auto& names = orvane::stream::FeedNames::process();
  Orvane* first = iplug::MakePlug(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(names.claim(first, first->feedBaseName()), "Orvane");

  alignas(Orvane) unsigned char storage[sizeof(Orvane)];
  // Given storage, MakePlug constructs in place, so this instance must be ended by an explicit
  // destructor call, not delete.
  Orvane* second = iplug::MakePlug(storage);
  EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
  // A second claim on the same base name gets the suffix " 2".
  EXPECT_EQ(names.claim(second, second->feedBaseName()), "Orvane 2");

  delete first;
  int other = 0;
  // Deleting the first instance released its claim, so another owner, here the address of a local
  // int, gets the bare name.
  EXPECT_EQ(names.claim(&other, "Orvane"), "Orvane") << "the first name is free again";
  second->~Orvane();
  EXPECT_FALSE(names.shared(&other));
  // Drops the local's claim so the registry holds nothing from this test.
  names.release(&other);
}
