/*
 * Exercises an encoder from interleaved 32-bit float PCM to AAC-LC through the AudioConverterNew,
 * Set/GetProperty, FillComplexBuffer and Dispose calls. pcm() and aac() build the two stream
 * descriptions, and Converter owns one converter for a test's scope. fill() asks for one packet
 * while Source::proc supplies generated samples as the input callback. Source keeps its position,
 * remaining frames and call and frame counts across callbacks, so a test can run several fills in
 * a row on one converter and check how much input each drew. The tests cover refused formats, the
 * bit-rate range, the maximum packet size, packet pacing, dry input, bad arguments and non-finite
 * samples.
 */
#include "platform/audiotoolbox/AudioConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace
{

// Packed interleaved float at 4 bytes a sample, so 2 channels give 8 bytes per frame and per
// packet, with one frame per packet.
AudioStreamBasicDescription pcm(Float64 rate, UInt32 channels)
{
  return {rate,
          kAudioFormatLinearPCM,
          kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
          4 * channels,
          1,
          4 * channels,
          channels,
          32,
          0};
}

// Packets vary in size, so bytes per packet and per frame are 0. Each packet holds 1024 frames,
// and the format flags carry the AAC object type.
AudioStreamBasicDescription aac(Float64 rate, UInt32 channels)
{
  return {rate, kAudioFormatMPEG4AAC, kMPEG4Object_AAC_LC, 0, 1024, 0, channels, 0, 0};
}

// ref is disposed only when creation set it. status keeps the creation result so each test can
// assert on it before using ref.
struct Converter
{
  AudioConverterRef ref = nullptr;
  Converter(const AudioStreamBasicDescription& in, const AudioStreamBasicDescription& out)
  {
    status = AudioConverterNew(&in, &out, &ref);
  }
  ~Converter()
  {
    if (ref != nullptr)
    {
      AudioConverterDispose(ref);
    }
  }
  // Passes the size of a UInt32; a narrower value is refused, as the uint16_t check below shows.
  OSStatus setBitRate(UInt32 bitRate)
  {
    return AudioConverterSetProperty(ref, kAudioConverterEncodeBitRate, sizeof bitRate, &bitRate);
  }
  OSStatus status;
};

// An input procedure over a tone that can run dry, answer with a status of its own or describe
// its data wrongly; it records how often and for how much it was asked.
struct Source
{
  UInt32 channels = 2;
  // Effectively endless input unless a test lowers it to make the source run dry.
  UInt32 available = std::numeric_limits<UInt32>::max();
  // Caps each callback's frames regardless of how many the converter asks for.
  UInt32 chunk = 1024;
  // Returned when no frames can be given. Tests compare fill's status with it to show the
  // converter hands this status back unchanged.
  OSStatus dryStatus = OSStatus(fourCharCode("none"));
  // Added after the frame count is limited, so the callback reports more frames than were asked
  // for.
  int extraFrames = 0;
  // Zero reports the true channel count; any other value describes the buffer wrongly.
  UInt32 reportedChannels = 0;
  std::optional<float> constant; // in place of the 1 kHz tone
  // The converter receives a pointer into this vector, so it lives in the struct and stays valid
  // after the callback returns.
  std::vector<float> data;
  uint64_t position = 0;
  int calls = 0;
  uint64_t framesGiven = 0;

  // Gives n = min(asked, available, chunk) frames of a 1 kHz tone at half amplitude, or the
  // constant if one is set. The time of each sample comes from position at 48000 Hz, so the tone
  // continues unbroken across callbacks.
  static OSStatus proc(AudioConverterRef, UInt32* ioPackets, AudioBufferList* list,
                       AudioStreamPacketDescription**, void* user)
  {
    auto& s = *static_cast<Source*>(user);
    ++s.calls;
    UInt32 n = std::min({*ioPackets, s.available, s.chunk});
    // No frames: report zero packets and return dryStatus, which a test may set to noErr.
    if (n == 0)
    {
      *ioPackets = 0;
      return s.dryStatus;
    }
    // Also resizes the buffer, so the extra frame is real data and only the count differs from the
    // request.
    n += UInt32(s.extraFrames);
    s.data.resize(size_t(n) * s.channels);
    for (UInt32 i = 0; i < n; ++i)
    {
      const double t = double(s.position + i) / 48000.0;
      for (UInt32 c = 0; c < s.channels; ++c)
      {
        s.data[i * s.channels + c] =
            s.constant.value_or(float(0.5 * std::sin(2 * std::numbers::pi * 1000 * t)));
      }
    }
    list->mBuffers[0].mNumberChannels = s.reportedChannels ? s.reportedChannels : s.channels;
    list->mBuffers[0].mDataByteSize = UInt32(s.data.size() * sizeof(float));
    list->mBuffers[0].mData = s.data.data();
    *ioPackets = n;
    // The min keeps available from wrapping below zero when extraFrames pushed n past it.
    s.available -= std::min(s.available, n);
    s.position += n;
    s.framesGiven += n;
    return noErr;
  }
};

struct Fill
{
  OSStatus status;
  UInt32 packets;
  UInt32 bytes;
  AudioStreamPacketDescription description;
};

// Requests one packet into a buffer of capacity bytes. description starts as 99s so a test can see
// the converter overwrote it. bytes reads back mDataByteSize, which the converter sets to the size
// written.
Fill fill(Converter& c, Source& s, UInt32 capacity = 4096)
{
  std::vector<uint8_t> out(capacity);
  AudioBufferList list{1, {{s.channels, capacity, out.data()}}};
  Fill f{};
  f.description = {99, 99, 99};
  f.packets = 1;
  f.status =
      AudioConverterFillComplexBuffer(c.ref, &Source::proc, &s, &f.packets, &list, &f.description);
  f.bytes = list.mBuffers[0].mDataByteSize;
  return f;
}

// Formats the converter must refuse, each differing from a good pair in one field.
TEST(AudioConverter, RefusesFormatsItCannotEncode)
{
  struct Case
  {
    const char* what;
    AudioStreamBasicDescription in;
    AudioStreamBasicDescription out;
  };
  // Copies a good description and changes one field, so each row differs from the accepted pair in
  // exactly that field.
  auto with = [](AudioStreamBasicDescription d, auto change)
  {
    change(d);
    return d;
  };
  const auto in = pcm(48000, 2);
  const auto out = aac(48000, 2);
  const Case cases[] = {
      {"rate outside the AAC table", pcm(12345, 2), aac(12345, 2)},
      {"rate above the table", pcm(192000, 2), aac(192000, 2)},
      {"zero rate", pcm(0, 2), aac(0, 2)},
      {"negative rate", pcm(-48000, 2), aac(-48000, 2)},
      {"no channels", pcm(48000, 0), aac(48000, 0)},
      {"seven channels", pcm(48000, 7), aac(48000, 7)},
      {"nine channels", pcm(48000, 9), aac(48000, 9)},
      {"rates differ", pcm(44100, 2), out},
      {"channels differ", pcm(48000, 1), out},
      {"integer input", with(in, [](auto& d) { d.mFormatFlags = kAudioFormatFlagIsPacked; }), out},
      {"planar input",
       with(in, [](auto& d) { d.mFormatFlags |= kAudioFormatFlagIsNonInterleaved; }), out},
      {"16-bit input", with(in, [](auto& d) { d.mBitsPerChannel = 16; }), out},
      {"bytes per frame", with(in, [](auto& d) { d.mBytesPerFrame = 4; }), out},
      {"not PCM", with(in, [](auto& d) { d.mFormatID = kAudioFormatMPEG4AAC; }), out},
      {"HE-AAC output", in, with(out, [](auto& d) { d.mFormatFlags = 5; })},
      {"not AAC output", in, with(out, [](auto& d) { d.mFormatID = kAudioFormatLinearPCM; })},
      {"2048 frames per packet", in, with(out, [](auto& d) { d.mFramesPerPacket = 2048; })},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    // ref starts non-null (its own address), so the nullptr check proves the failed call cleared
    // it rather than leaving it untouched.
    AudioConverterRef ref = reinterpret_cast<AudioConverterRef>(&ref);
    EXPECT_EQ(AudioConverterNew(&c.in, &c.out, &ref), kAudioConverterErr_FormatNotSupported);
    EXPECT_EQ(ref, nullptr);
  }
  AudioConverterRef ref = nullptr;
  // A null input description or a null result pointer gives a parameter error, not a format error.
  EXPECT_EQ(AudioConverterNew(nullptr, &out, &ref), kAudio_ParamError);
  EXPECT_EQ(AudioConverterNew(&in, &out, nullptr), kAudio_ParamError);
}

// The bit-rate rule: 8 kbit/s per channel up to 6 bits per sample and channel.
TEST(AudioConverter, BitRateRangeFollowsRateAndChannels)
{
  struct Case
  {
    Float64 rate;
    UInt32 channels;
    UInt32 bitRate;
    OSStatus expected;
  };
  // Range is 8000 per channel up to rate × channels × 6. For example 48000 × 2 × 6 = 576000, 44100
  // × 1 × 6 = 264600, and 8000 × 1 × 6 = 48000, so 96000 is refused there.
  const Case cases[] = {
      {48000, 2, 16000, noErr},
      {48000, 2, 15999, kAudio_ParamError},
      {48000, 2, 576000, noErr},
      {48000, 2, 576001, kAudio_ParamError},
      {48000, 1, 8000, noErr},
      {48000, 1, 7999, kAudio_ParamError},
      {44100, 1, 264600, noErr},
      {44100, 1, 264601, kAudio_ParamError},
      {44100, 2, 128000, noErr},
      {48000, 2, 0, kAudio_ParamError},
      {8000, 1, 48000, noErr},
      {8000, 1, 96000, kAudio_ParamError},
      {48000, 2, 0xFFFFFFFF, kAudio_ParamError},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bitRate);
    Converter converter(pcm(c.rate, c.channels), aac(c.rate, c.channels));
    ASSERT_EQ(converter.status, noErr);
    EXPECT_EQ(converter.setBitRate(c.bitRate), c.expected);
  }

  Converter converter(pcm(48000, 2), aac(48000, 2));
  // Two bytes where four are expected gives a size error, not a range error.
  const uint16_t narrow = 128;
  EXPECT_EQ(AudioConverterSetProperty(converter.ref, kAudioConverterEncodeBitRate, sizeof narrow,
                                      &narrow),
            kAudioConverterErr_BadPropertySizeError);
  const UInt32 value = 128000;
  // An unknown property id is refused as unsupported.
  EXPECT_EQ(AudioConverterSetProperty(converter.ref, fourCharCode("what"), sizeof value, &value),
            kAudioConverterErr_PropertyNotSupported);
}

TEST(AudioConverter, ReportsTheLargestPacketAnAacLcDecoderBuffers)
{
  for (UInt32 channels : {1u, 2u, 6u})
  {
    Converter converter(pcm(48000, channels), aac(48000, channels));
    ASSERT_EQ(converter.status, noErr);
    UInt32 size = 0;
    UInt32 bytes = sizeof size;
    EXPECT_EQ(AudioConverterGetProperty(
                  converter.ref, kAudioConverterPropertyMaximumOutputPacketSize, &bytes, &size),
              noErr);
    EXPECT_EQ(bytes, sizeof size);
    // 768 bytes per channel: 768, 1536 and 4608 for 1, 2 and 6 channels.
    EXPECT_EQ(size, 768 * channels);
    // A buffer narrower than a UInt32 is refused on reads too.
    uint16_t narrow = 0;
    bytes = sizeof narrow;
    EXPECT_EQ(AudioConverterGetProperty(
                  converter.ref, kAudioConverterPropertyMaximumOutputPacketSize, &bytes, &narrow),
              kAudioConverterErr_BadPropertySizeError);
  }
}

// One fill call draws at most two frames of input and yields at most one packet: the encoder
// holds one frame of look-ahead, so the first call draws two frames, and each later call one.
TEST(AudioConverter, EachFillYieldsOnePacketFromOneFrameOfInput)
{
  Converter converter(pcm(48000, 2), aac(48000, 2));
  ASSERT_EQ(converter.setBitRate(128000), noErr);
  Source source;
  const Fill first = fill(converter, source);
  EXPECT_EQ(first.status, noErr);
  EXPECT_EQ(first.packets, 1u);
  EXPECT_GT(first.bytes, 0u);
  // These fields started at 99, so zero here shows the converter filled in the description.
  EXPECT_EQ(first.description.mStartOffset, 0);
  EXPECT_EQ(first.description.mVariableFramesInPacket, 0u);
  EXPECT_EQ(first.description.mDataByteSize, first.bytes);
  // The first packet needs two frames, 2 × 1024.
  EXPECT_EQ(source.framesGiven, 2048u);
  for (int i = 0; i < 20; ++i)
  {
    const Fill next = fill(converter, source);
    ASSERT_EQ(next.status, noErr);
    ASSERT_EQ(next.packets, 1u);
    EXPECT_LE(next.bytes, 1536u);
    // Each later fill draws one more frame: after the first later fill 2048 + 1024 = 3072.
    EXPECT_EQ(source.framesGiven, 2048u + 1024u * (i + 1));
  }
}

// Input handed over in small pieces, or running dry, still ends every fill call: with no input
// the call returns at once with the procedure's status and no packet.
TEST(AudioConverter, ReturnsWhenTheInputRunsDry)
{
  Converter converter(pcm(48000, 2), aac(48000, 2));
  Source source;
  // 1500 frames arrive in pieces of 100, short of the 2048 the first packet needs, so the dry
  // status comes back with no packet.
  source.chunk = 100;
  source.available = 1500;
  const Fill dry = fill(converter, source);
  EXPECT_EQ(dry.status, OSStatus(fourCharCode("none")));
  EXPECT_EQ(dry.packets, 0u);
  EXPECT_EQ(dry.bytes, 0u);
  EXPECT_EQ(source.framesGiven, 1500u);
  EXPECT_EQ(source.calls, 17);

  // With nothing available, the next fill stops after a single callback.
  source.calls = 0;
  const Fill again = fill(converter, source);
  EXPECT_EQ(again.packets, 0u);
  EXPECT_EQ(source.calls, 1);

  // The partial frame waits; 548 more frames complete the second frame and give the first packet.
  source.available = 548;
  // 548 = 2048 − 1500 completes the second frame. With noErr as the dry status, the call still
  // ends normally once input stops.
  source.dryStatus = noErr;
  const Fill packet = fill(converter, source);
  EXPECT_EQ(packet.status, noErr);
  EXPECT_EQ(packet.packets, 1u);
  EXPECT_EQ(source.framesGiven, 2048u);
}

TEST(AudioConverter, RefusesBadCallsAndBadInput)
{
  Converter converter(pcm(48000, 2), aac(48000, 2));
  Source source;
  std::vector<uint8_t> out(1536);
  AudioBufferList list{1, {{2, 1536, out.data()}}};
  // Zero packets requested is a parameter error, as is each null argument below.
  UInt32 packets = 0;
  EXPECT_EQ(AudioConverterFillComplexBuffer(converter.ref, &Source::proc, &source, &packets, &list,
                                            nullptr),
            kAudio_ParamError);
  packets = 1;
  EXPECT_EQ(
      AudioConverterFillComplexBuffer(converter.ref, nullptr, &source, &packets, &list, nullptr),
      kAudio_ParamError);
  EXPECT_EQ(AudioConverterFillComplexBuffer(converter.ref, &Source::proc, &source, &packets,
                                            nullptr, nullptr),
            kAudio_ParamError);
  EXPECT_EQ(
      AudioConverterFillComplexBuffer(nullptr, &Source::proc, &source, &packets, &list, nullptr),
      kAudio_ParamError);
  // None of the refused calls reached the input callback.
  EXPECT_EQ(source.calls, 0);

  Source tooMany;
  tooMany.extraFrames = 1;
  // The callback reports one frame more than asked for, which the converter refuses as a wrong
  // input size.
  EXPECT_EQ(fill(converter, tooMany).status, kAudioConverterErr_InvalidInputSize);
  Source wrongChannels;
  wrongChannels.reportedChannels = 1;
  EXPECT_EQ(fill(converter, wrongChannels).status, kAudioConverterErr_InvalidInputSize);

  // A packet that does not fit the caller's buffer is dropped, and the next one comes as usual.
  Source tone;
  // An 8-byte buffer cannot hold the packet, so the packet is dropped with zero packets and zero
  // bytes. The default 4096-byte fill that follows still yields one.
  const Fill small = fill(converter, tone, 8);
  EXPECT_EQ(small.status, kAudioConverterErr_InvalidOutputSize);
  EXPECT_EQ(small.packets, 0u);
  EXPECT_EQ(small.bytes, 0u);
  const Fill next = fill(converter, tone);
  EXPECT_EQ(next.status, noErr);
  EXPECT_EQ(next.packets, 1u);

  // Disposing null is refused rather than ignored.
  EXPECT_EQ(AudioConverterDispose(nullptr), kAudio_ParamError);
}

// Non-finite samples would stop libavcodec's encoder; they go in as silence instead.
TEST(AudioConverter, EncodesNonFiniteSamplesAsSilence)
{
  // Mono input. Each bad value replaces every sample for three fills, and each of those fills must
  // still yield a packet.
  Converter converter(pcm(48000, 1), aac(48000, 1));
  Source source;
  source.channels = 1;
  for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                    -std::numeric_limits<float>::infinity()})
  {
    source.constant = bad;
    for (int i = 0; i < 3; ++i)
    {
      const Fill f = fill(converter, source);
      ASSERT_EQ(f.status, noErr);
      EXPECT_EQ(f.packets, 1u);
    }
  }
}

} // namespace
