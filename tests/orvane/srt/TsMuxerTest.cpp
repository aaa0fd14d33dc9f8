#include "orvane/srt/TsMuxer.h"
#include "tests/orvane/srt/BufferSink.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace orvane::srt
{
namespace
{

using test::BufferSink;

constexpr uint64_t kTimeWrap = uint64_t{1} << 33;

// Time stamps and PCRs against their bit layouts worked out by hand: the PTS as '0010', bits
// 32..30, marker, 29..15, marker, 14..0, marker; the PCR as the 33-bit base, six reserved 1 bits
// and a zero extension. Time past 33 bits wraps.
TEST(TsMuxerWriters, PtsAndPcrHaveTheirBitLayouts)
{
  const struct
  {
    uint64_t time;
    std::array<uint8_t, TsMuxer::kPtsBytes> pts;
    std::array<uint8_t, TsMuxer::kPcrBytes> pcr;
  } cases[] = {
      {0, {0x21, 0x00, 0x01, 0x00, 0x01}, {0x00, 0x00, 0x00, 0x00, 0x7E, 0x00}},
      {1, {0x21, 0x00, 0x01, 0x00, 0x03}, {0x00, 0x00, 0x00, 0x00, 0xFE, 0x00}},
      {9000, {0x21, 0x00, 0x01, 0x46, 0x51}, {0x00, 0x00, 0x11, 0x94, 0x7E, 0x00}},
      {0x123456789, {0x29, 0x8D, 0x15, 0xCF, 0x13}, {0x91, 0xA2, 0xB3, 0xC4, 0xFE, 0x00}},
      {kTimeWrap - 1, {0x2F, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00}},
      {kTimeWrap + 9000, {0x21, 0x00, 0x01, 0x46, 0x51}, {0x00, 0x00, 0x11, 0x94, 0x7E, 0x00}},
  };
  for (const auto& c : cases)
  {
    std::array<uint8_t, TsMuxer::kPtsBytes> pts{};
    std::array<uint8_t, TsMuxer::kPcrBytes> pcr{};
    TsMuxer::writePts(pts.data(), c.time);
    TsMuxer::writePcr(pcr.data(), c.time);
    EXPECT_EQ(pts, c.pts) << std::hex << c.time;
    EXPECT_EQ(pcr, c.pcr) << std::hex << c.time;
  }
}

TEST(TsMuxerWriters, SectionCrcIsTheMpeg2Crc)
{
  const char check[] = "123456789"; // the CRC-32/MPEG-2 check value
  EXPECT_EQ(TsMuxer::crc32(reinterpret_cast<const uint8_t*>(check), std::strlen(check)),
            0x0376E6E7u);
  EXPECT_EQ(TsMuxer::crc32(nullptr, 0), 0xFFFFFFFFu);
}

// Short PCM PES of 10 ms, one packet each, so that every packet's place is known.
class TsMuxerFixture : public ::testing::Test
{
protected:
  static constexpr int kFrames = 480;
  static constexpr int kRate = 48000;

  void push(int pes)
  {
    for (int i = 0; i < pes; ++i)
      muxer.writePes(payload.data(), payload.size(), kFrames, sink);
  }

  // Every packet sent so far, as PID and continuity counter.
  std::vector<std::pair<int, int>> packets() const
  {
    std::vector<std::pair<int, int>> all;
    for (const auto& m : sink.messages)
      for (std::size_t at = 0; at < m.size(); at += TsMuxer::kPacketBytes)
        all.emplace_back((m[at + 1] & 0x1F) << 8 | m[at + 2], m[at + 3] & 0x0F);
    return all;
  }

  TsMuxer muxer;
  BufferSink sink;
  std::vector<uint8_t> payload = std::vector<uint8_t>(100, 0xA5);
};

// The tables go out as PAT, PMT, SDT before every 10th PES (100 ms), each PID's counter runs on
// modulo 16 on its own, and a restart drops the half-filled message and starts every counter
// and the tables afresh.
TEST_F(TsMuxerFixture, TablesRepeatEvery100MsAndEachPidCountsOnItsOwn)
{
  muxer.restart(TsMuxer::Codec::pcm, kRate, "Orvane");
  const int pes = 200; // 20 table sets: every counter wraps at least once
  push(pes);
  muxer.flush(sink);
  const auto all = packets();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(pes + 3 * pes / 10));
  std::map<int, int> seen;
  for (std::size_t i = 0, n = 0; n < static_cast<std::size_t>(pes); ++n)
  {
    if (n % 10 == 0)
      for (const uint16_t pid : {TsMuxer::kPatPid, TsMuxer::kPmtPid, TsMuxer::kSdtPid})
      {
        ASSERT_EQ(all[i].first, pid) << "PES " << n;
        EXPECT_EQ(all[i++].second, seen[pid]++ % 16) << "PES " << n << " PID " << pid;
      }
    ASSERT_EQ(all[i].first, TsMuxer::kAudioPid) << "PES " << n;
    EXPECT_EQ(all[i++].second, seen[TsMuxer::kAudioPid]++ % 16) << "PES " << n;
  }

  sink = {};
  push(2); // the tables and two audio packets, short of a message
  muxer.restart(TsMuxer::Codec::aac, kRate, "Orvane");
  muxer.flush(sink);
  EXPECT_EQ(sink.calls, 0);
  push(4);
  ASSERT_EQ(sink.messages.size(), 1u);
  const auto fresh = packets();
  const std::vector<std::pair<int, int>> expected = {
      {TsMuxer::kPatPid, 0},   {TsMuxer::kPmtPid, 0},   {TsMuxer::kSdtPid, 0},
      {TsMuxer::kAudioPid, 0}, {TsMuxer::kAudioPid, 1}, {TsMuxer::kAudioPid, 2},
      {TsMuxer::kAudioPid, 3}};
  EXPECT_EQ(fresh, expected);
}

} // namespace
} // namespace orvane::srt
