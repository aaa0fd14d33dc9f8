#include "orvane/srt/Adts.h"

#include <gtest/gtest.h>

namespace orvane::srt
{
namespace
{

// Reads `bits` bits starting at bit `offset` (most significant first) of the header.
unsigned field(const AdtsHeader& h, int offset, int bits)
{
  unsigned value = 0;
  for (int i = offset; i < offset + bits; ++i)
  {
    value = (value << 1) | ((h[size_t(i / 8)] >> (7 - i % 8)) & 1u);
  }
  return value;
}

TEST(Adts, WorkedExamples)
{
  AdtsHeader stereo48{};
  ASSERT_TRUE(makeAdtsHeader(48000, 2, 200, stereo48));
  EXPECT_EQ(stereo48, (AdtsHeader{0xFF, 0xF1, 0x4C, 0x80, 0x19, 0xFF, 0xFC}));

  // Mono at 44100 Hz: third byte 0x50, fourth (1 << 6) plus the top bits of the frame length.
  AdtsHeader mono44{};
  ASSERT_TRUE(makeAdtsHeader(44100, 1, 4000, mono44));
  EXPECT_EQ(mono44[2], 0x50);
  EXPECT_EQ(mono44[3], (1 << 6) | (4007 >> 11));
  EXPECT_EQ(mono44[3], 0x41);
}

// Every field of the header, read back bit by bit, across the rate table, both channel counts the
// stream uses and frame lengths at the edges of the 13-bit field.
TEST(Adts, FieldsAcrossRatesChannelsAndLengths)
{
  const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                       22050, 16000, 12000, 11025, 8000,  7350};
  const size_t lengths[] = {0, 1, 200, 2041, 2048, 8184};
  for (int index = 0; index < 13; ++index)
  {
    for (int channels = 1; channels <= 7; ++channels)
    {
      for (size_t length : lengths)
      {
        SCOPED_TRACE(testing::Message()
                     << rates[index] << " Hz, " << channels << " ch, " << length << " bytes");
        AdtsHeader h{};
        ASSERT_TRUE(makeAdtsHeader(rates[index], channels, length, h));
        EXPECT_EQ(adtsSampleRateIndex(rates[index]), index);
        EXPECT_EQ(field(h, 0, 12), 0xFFFu);                // syncword
        EXPECT_EQ(field(h, 12, 1), 0u);                    // ID: MPEG-4
        EXPECT_EQ(field(h, 13, 2), 0u);                    // layer
        EXPECT_EQ(field(h, 15, 1), 1u);                    // protection_absent
        EXPECT_EQ(field(h, 16, 2), 1u);                    // profile: AAC LC
        EXPECT_EQ(field(h, 18, 4), unsigned(index));       // sampling_frequency_index
        EXPECT_EQ(field(h, 22, 1), 0u);                    // private_bit
        EXPECT_EQ(field(h, 23, 3), unsigned(channels));    // channel_configuration
        EXPECT_EQ(field(h, 26, 4), 0u);                    // the four one-bit flags
        EXPECT_EQ(field(h, 30, 13), unsigned(length + 7)); // aac_frame_length
        EXPECT_EQ(field(h, 43, 11), 0x7FFu);               // adts_buffer_fullness
        EXPECT_EQ(field(h, 54, 2), 0u);                    // one raw data block
      }
    }
  }
}

// What a header cannot describe is refused, the header left as it was.
TEST(Adts, RefusesWhatTheHeaderCannotCarry)
{
  struct Case
  {
    int rate;
    int channels;
    size_t length;
  };
  const Case cases[] = {
      {48000, 0, 100}, {48000, 8, 100},  {48000, -1, 100}, {12345, 2, 100},
      {0, 2, 100},     {192000, 2, 100}, {48000, 2, 8185}, {44100, 1, 100000},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.length);
    AdtsHeader h{1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(makeAdtsHeader(c.rate, c.channels, c.length, h));
    EXPECT_EQ(h, (AdtsHeader{1, 2, 3, 4, 5, 6, 7}));
  }
  EXPECT_EQ(adtsSampleRateIndex(12345), -1);
}

} // namespace
} // namespace orvane::srt
