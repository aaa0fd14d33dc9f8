/*
 * Tests the SMPTE 302M packer. It checks conversion from float to 24-bit with clamping, rounding
 * and NaN handling; the exact bytes of the header and of a pair; and the frame-start bit, which
 * follows a 192-frame count carried over between pack calls. It also checks channel counts without
 * whole pairs, and a round trip that unpacks every pair. The packer keeps its frame counter
 * between calls, so consecutive packets must go through the same object.
 */
#include "orvane/srt/Smpte302m.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace orvane::srt
{
namespace
{

TEST(Smpte302m, SamplesClampToFullScaleRoundHalvesAwayAndSilenceNaN)
{
  // One step of 24-bit full scale, 2^-23.
  const float lsb = 1.0f / 8388608.0f;
  const struct
  {
    float in;
    int32_t out;
  } cases[] = {
      {0.0f, 0},
      {0.5f, 4194304},
      {1.0f, 8388607},
      {1.5f, 8388607},
      {-1.0f, -8388608},
      {-7.0f, -8388608},
      {0.5f * lsb, 1},
      {-0.5f * lsb, -1},
      {std::numeric_limits<float>::infinity(), 8388607},
      {-std::numeric_limits<float>::infinity(), -8388608},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Smpte302m::toSample(c.in), c.out) << c.in;
}

// Two stereo frames by hand: the first carries the frame-start bit; samples go least significant
// bit first, the second sample's low nibble sharing a byte with F.
TEST(Smpte302m, PacksPairsAsBitReversedAes3Words)
{
  const float lsb = 1.0f / 8388608.0f;
  const float src[] = {lsb, -1.0f, lsb, 1.0f}; // left row, then right row
  Smpte302m packer;
  uint8_t out[Smpte302m::payloadBytes(2, 2)] = {};
  // payloadBytes(2, 2) is a 4-byte header plus 2 frames of 7 bytes, 18 in all, and pack returns
  // the bytes it wrote.
  ASSERT_EQ(packer.pack(src, 2, 2, 2, out), 18);
  const uint8_t expected[18] = {0x00, 0x0E, 0x00, 0x20,                   // header
                                0x80, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, // a = 1, F, b = 1
                                0x00, 0x00, 0x01, 0x0F, 0xFF, 0xFF, 0xE0};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 18), std::vector<uint8_t>(expected, expected + 18));
}

TEST(Smpte302m, SenderPacketHasItsFixedHeaderAndSize)
{
  std::vector<float> rows(960, 0.25f);
  std::vector<uint8_t> out(Smpte302m::payloadBytes(2, 480));
  Smpte302m packer;
  // 480 frames of 7 bytes plus the 4-byte header is 3364.
  ASSERT_EQ(packer.pack(rows.data(), 480, 2, 480, out.data()), 3364);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4),
            (std::vector<uint8_t>{0x0D, 0x20, 0x00, 0x20}));
}

TEST(Smpte302m, FrameStartBitFollowsThe192FrameBlockAcrossPackets)
{
  std::vector<float> rows(960, 0.0f);
  std::vector<uint8_t> out(3364);
  Smpte302m packer;
  long frame = 0;
  for (int packet = 0; packet < 3; ++packet)
  {
    packer.pack(rows.data(), 480, 2, 480, out.data());
    for (int i = 0; i < 480; ++i, ++frame)
      ASSERT_EQ((out[4 + 7 * i + 3] & 0x10) != 0, frame % 192 == 0)
          << "packet " << packet << " frame " << i;
  }
  // Three packets of 480 are 1440 frames, and 1440 mod 192 = 96.
  EXPECT_EQ(packer.frameCounter(), 1440 % 192);
}

TEST(Smpte302m, ChannelCountsWithoutWholePairs)
{
  const std::vector<float> src(4 * 10, 0.0f);
  // Sized for four channels: 4 + 10 frames × 2 pairs × 7 = 144.
  std::vector<uint8_t> out(4 + 10 * 2 * 7, 0xAA);
  const struct
  {
    int channels;
    int bytes;
    uint8_t header[4];
  } cases[] = {
      {1, 4, {0x00, 0x00, 0x00, 0x20}},   // header only
      {3, 74, {0x00, 0x46, 0x00, 0x20}},  // last channel left out
      {4, 144, {0x00, 0x8C, 0x40, 0x20}}, // two pairs: number_channels 1
  };
  for (const auto& c : cases)
  {
    Smpte302m packer;
    // Three channels make one pair, 4 + 10·7 = 74 bytes. One channel makes no pair, so only the
    // header is written.
    EXPECT_EQ(packer.pack(src.data(), 10, c.channels, 10, out.data()), c.bytes) << c.channels;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4),
              std::vector<uint8_t>(c.header, c.header + 4))
        << c.channels;
    // The counter advances by the frame count even when no pair is packed.
    EXPECT_EQ(packer.frameCounter(), 10) << c.channels;
  }
}

} // namespace
} // namespace orvane::srt

namespace orvane::srt
{
namespace
{

// Reads one pair back: a, b as 24-bit two's complement and the frame-start bit.
void unpackPair(const uint8_t* p, int32_t& a, int32_t& b, bool& frameStart)
{
  // Samples go least significant bit first, so each byte is reversed before its bits are put
  // together.
  const auto rev = [](uint8_t v)
  {
    uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit)
      r |= ((v >> bit) & 1) << (7 - bit);
    return static_cast<uint32_t>(r);
  };
  const uint32_t ua = rev(p[0]) | rev(p[1]) << 8 | rev(p[2]) << 16;
  // b's 24 bits span the rest of the pair: 4 from byte 3, 16 from bytes 4 and 5, and 4 from byte
  // 6.
  const uint32_t ub = (rev(p[3]) >> 4) | rev(p[4]) << 4 | rev(p[5]) << 12 | (rev(p[6]) & 0xF) << 20;
  // Shifting left by 8 and then arithmetically right by 8 sign-extends the 24-bit value.
  a = static_cast<int32_t>(ua << 8) >> 8;
  b = static_cast<int32_t>(ub << 8) >> 8;
  // F is read straight from byte 3, without reversal.
  frameStart = (p[3] & 0x10) != 0;
}

// Every frame of a packet, whatever path packs it, carries exactly the converted samples.
TEST(Smpte302m, PackedSamplesReadBackAsTheirConversion)
{
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> dist(-1.2f, 1.2f);
  // The special values are exact half-step ties, the float just below one, signed zero, NaN and
  // the infinities. Every third sample takes one, in both rows.
  const float specials[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            0.5f / 8388608.0f,
                            -1.5f / 8388608.0f,
                            std::nextafter(0.5f / 8388608.0f, 0.0f),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
  // One packer over packets of awkward sizes, so that frame starts fall in every lane of the
  // wide paths.
  Smpte302m packer;
  long frame = 0;
  // Uneven sizes on one packer, so the 192-frame count lands at many offsets within a packet.
  for (int frames : {480, 7, 1, 203, 31, 16, 480, 9, 24})
  {
    std::vector<float> rows(2 * frames);
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i] = i % 3 == 0 ? specials[(i / 3) % std::size(specials)] : dist(gen);
    std::vector<uint8_t> out(Smpte302m::payloadBytes(2, frames));
    packer.pack(rows.data(), frames, 2, frames, out.data());
    for (int i = 0; i < frames; ++i)
    {
      int32_t a = 0;
      int32_t b = 0;
      bool f = false;
      unpackPair(out.data() + 4 + 7 * i, a, b, f);
      // Pair i holds row 0 sample i as a and row 1 sample i (rows[frames + i]) as b.
      ASSERT_EQ(a, Smpte302m::toSample(rows[i])) << frames << " frame " << i << " " << rows[i];
      ASSERT_EQ(b, Smpte302m::toSample(rows[frames + i])) << frames << " frame " << i;
      ASSERT_EQ(f, (frame + i) % 192 == 0) << frames << " frame " << i;
      // The bits 0xE0 of byte 3 and 0x0F of byte 6 must stay zero; checkPcm names them the V, U
      // and C bits.
      ASSERT_EQ(out[4 + 7 * i + 3] & 0xE0, 0);
      ASSERT_EQ(out[4 + 7 * i + 6] & 0x0F, 0);
    }
    frame += frames;
  }
}

} // namespace
} // namespace orvane::srt
