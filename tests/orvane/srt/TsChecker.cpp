/*
 * Parses an MPEG transport stream sent as 1316-byte messages and records each rule it breaks.
 * message splits a message into 188-byte packets. packet checks sync, per-PID continuity and the
 * adaptation field, sends table PIDs to table and gathers audio payload into a PES. finishPes
 * checks the PES header, checks the PTS against a running sample count, checks PCR and table
 * timing, then checks the 302M or ADTS payload. PCR times, table times and PES records are kept
 * for the tests, and finish must come after the last message to report a PES that was cut off.
 */
#include "tests/orvane/srt/TsChecker.h"

#include <algorithm>

namespace orvane::srt::test
{

namespace
{

constexpr int kPacket = 188;
constexpr int kMessage = 1316;
// 90 kHz PES clock. The PTS runs 9000 ticks (100 ms) ahead of the sample time, table sets may be
// at most 9000 ticks apart, and PCRs at most 3600 (40 ms).
constexpr uint64_t kClock = 90000;
constexpr uint64_t kPtsOffset = 9000;
constexpr uint64_t kTablesEvery = 9000;
constexpr uint64_t kPcrEvery = 3600;
constexpr uint16_t kAudio = 0x0100;
constexpr int kAesBlock = 192;

// Reads the 33-bit timestamp from 5 bytes in pieces of 3, 15 and 15 bits. markersOk requires the
// 0010 prefix and the three marker bits to be set.
uint64_t readTimestamp(const uint8_t* p, bool& markersOk)
{
  markersOk = (p[0] & 0xF1) == 0x21 && (p[2] & 1) == 1 && (p[4] & 1) == 1;
  return (static_cast<uint64_t>(p[0] & 0x0E) << 29) | (static_cast<uint64_t>(p[1]) << 22) |
         (static_cast<uint64_t>(p[2] & 0xFE) << 14) | (static_cast<uint64_t>(p[3]) << 7) |
         (p[4] >> 1);
}

// Index in the ADTS sampling frequency table. A rate not in the table gives −1, which no 4-bit
// field can match.
int adtsIndex(int rate)
{
  static const int rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                              22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < 13; ++i)
    if (rates[i] == rate)
      return i;
  return -1;
}

} // namespace

// firstFrame may be kLearnFirstFrame, in which case checkPcm learns the 192-frame phase from the
// first F bit it sees.
TsChecker::TsChecker(Codec codec, int rate, int channels, long firstFrame)
    : mCodec(codec)
    , mRate(rate)
    , mChannels(channels)
    , mFrameIndex(firstFrame)
{
}

// CRC-32 taken most significant bit first with polynomial 0x04C11DB7, started at all ones and with
// no final xor, as MPEG-2 sections use. Run over a section that includes its own CRC, it gives 0.
uint32_t TsChecker::crc(const uint8_t* data, std::size_t length)
{
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i)
    for (int bit = 7; bit >= 0; --bit)
    {
      const bool in = ((data[i] >> bit) & 1) != ((crc >> 31) & 1);
      crc <<= 1;
      if (in)
        crc ^= 0x04C11DB7u;
    }
  return crc;
}

void TsChecker::error(const std::string& text)
{
  // At most 20 errors are kept, each labelled with the count of packets seen so far.
  if (mErrors.size() < 20)
    mErrors.push_back("packet " + std::to_string(mPackets) + ": " + text);
}

std::string TsChecker::summary() const
{
  std::string s;
  for (const auto& e : mErrors)
    s += e + "\n";
  return s;
}

void TsChecker::message(const uint8_t* data, std::size_t length)
{
  ++mMessages;
  // Only the last message may be shorter than 1316 bytes.
  if (mShortMessage)
    error("a message after the short last one");
  // A message must be a positive multiple of 188 bytes, no more than 1316. If it is not, none of
  // it is parsed.
  if (length == 0 || length > kMessage || length % kPacket != 0)
  {
    error("message of " + std::to_string(length) + " bytes");
    return;
  }
  mShortMessage = length != kMessage;
  for (std::size_t i = 0; i < length; i += kPacket)
    packet(data + i);
}

void TsChecker::finish()
{
  if (mInPes)
    error("the stream ends inside a PES");
  mInPes = false;
}

void TsChecker::packet(const uint8_t* p)
{
  ++mPackets;
  // return error(...) just ends the check of this packet, since error returns void.
  if (p[0] != 0x47)
    return error("sync byte");
  const bool start = (p[1] & 0x40) != 0;
  const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
  const int control = (p[3] >> 4) & 3;
  const int counter = p[3] & 0x0F;
  if ((p[1] & 0x80) || (p[3] & 0xC0))
    error("error or scrambling bits set");
  auto known = mContinuity.find(pid);
  // The first packet on a PID must carry counter 0, and each one after it the previous counter
  // plus 1, mod 16. The stored counter is updated even after a mismatch, so a single jump gives a
  // single error.
  const int expected = known == mContinuity.end() ? 0 : (known->second + 1) & 0x0F;
  if (counter != expected)
    error("continuity on PID " + std::to_string(pid) + ": " + std::to_string(counter) + " after " +
          (known == mContinuity.end() ? "none" : std::to_string(known->second)));
  mContinuity[pid] = counter;
  // Control 1 is payload only and 3 is an adaptation field plus payload; packets without payload
  // are rejected.
  if (control != 1 && control != 3)
    return error("no payload");

  int offset = 4;
  bool pcr = false;
  uint64_t pcrBase = 0;
  if (control == 3)
  {
    const int fieldLength = p[4];
    offset = 5 + fieldLength;
    // A field length of 183 or more would leave no payload byte.
    if (offset > kPacket - 1)
      return error("adaptation field too long");
    if (fieldLength > 0)
    {
      const uint8_t flags = p[5];
      int stuffingFrom = 6;
      if (flags & 0x10)
      {
        pcr = true;
        // The 33-bit PCR base ends at the top bit of byte 10. The other bits of that byte must be
        // reserved ones and a zero extension, and byte 11 must be 0.
        pcrBase = (static_cast<uint64_t>(p[6]) << 25) | (static_cast<uint64_t>(p[7]) << 17) |
                  (static_cast<uint64_t>(p[8]) << 9) | (static_cast<uint64_t>(p[9]) << 1) |
                  (p[10] >> 7);
        if ((p[10] & 0x7E) != 0x7E || (p[10] & 1) || p[11] != 0)
          error("PCR reserved bits or extension");
        stuffingFrom = 12;
      }
      if (flags & ~0x10)
        error("unexpected adaptation flags");
      // After the flags and any PCR, the rest of the field must be 0xFF stuffing.
      for (int i = stuffingFrom; i < offset; ++i)
        if (p[i] != 0xFF)
          return error("adaptation stuffing");
    }
  }
  const uint8_t* payload = p + offset;
  const std::size_t length = static_cast<std::size_t>(kPacket - offset);

  // Any PID other than audio is taken as a table: one section per packet, starting in it, with no
  // adaptation field.
  if (pid != kAudio)
  {
    if (pcr)
      error("PCR outside the PCR PID");
    if (!start)
      return error("table without start indicator");
    if (control != 1)
      error("table packet with an adaptation field");
    return table(pid, payload, length);
  }
  if (start)
  {
    // A new PES drops any unfinished one. It remembers whether a table set came just before it,
    // and the PCR state before it, for finishPes.
    if (mInPes)
      error("PES cut short");
    mInPes = true;
    mPesBytes.clear();
    mCurrent = TsPes{};
    mCurrent.afterTables = mTablesPending;
    mCurrent.pcr = pcr;
    mCurrent.pcrBase = pcrBase;
    mPcrBeforePes = mLastPcr;
    mHavePcrBeforePes = mHavePcr;
  }
  else if (!mInPes)
    return error("audio packet outside a PES");
  else if (pcr && mCodec == Codec::pcm)
    error("PCR not in the first packet of a PES");
  else if (pcr)
    mCurrent.laterPcrs.push_back(pcrBase);
  if (pcr)
  {
    // PCRs must not go back or jump by more than 3600 ticks.
    if (mHavePcr && (pcrBase < mLastPcr || pcrBase - mLastPcr > kPcrEvery))
      error("PCR gap from " + std::to_string(mLastPcr) + " to " + std::to_string(pcrBase));
    mHavePcr = true;
    mLastPcr = pcrBase;
    mPcrs.push_back(pcrBase);
  }
  // A table set must be timed by the next audio packet: by its PCR or, if that packet starts a
  // PES, by the PES time that finishPes works out.
  if (mTablesPending && pcr)
    tablesAt(pcrBase);
  else if (mTablesPending && start)
    mTablesTimedByPes = true;
  else if (mTablesPending)
    error("tables before an audio packet without a time");
  mTablesPending = false;
  ++mCurrent.packets;
  mPesBytes.insert(mPesBytes.end(), payload, payload + length);
  if (mPesBytes.size() >= 6)
  {
    // PES_packet_length in bytes 4 and 5 counts the bytes after the first 6. The PES must end
    // exactly at the end of a packet, so collecting more than that is an error.
    const std::size_t whole = 6u + ((mPesBytes[4] << 8) | mPesBytes[5]);
    if (mPesBytes.size() > whole)
    {
      error("PES does not end with its last packet");
      mInPes = false;
    }
    else if (mPesBytes.size() == whole)
      finishPes();
  }
}

void TsChecker::table(uint16_t pid, const uint8_t* payload, std::size_t length)
{
  // The pointer field must be 0, so the section starts right after it.
  if (payload[0] != 0)
    return error("pointer field");
  const uint8_t* s = payload + 1;
  // The 12-bit section_length counts the bytes after the 3-byte section header, CRC included, and
  // length − 1 leaves out the pointer byte.
  const std::size_t sectionLength = static_cast<std::size_t>(((s[1] & 0x0F) << 8) | s[2]);
  if (3 + sectionLength > length - 1)
    return error("section longer than its packet");
  const std::size_t total = 3 + sectionLength;
  if (crc(s, total) != 0)
    error("section CRC on PID " + std::to_string(pid));
  for (std::size_t i = 1 + total; i < length; ++i)
    if (payload[i] != 0xFF)
      return error("section stuffing");
  // PID 0 must carry table id 0 (PAT), PID 0x1000 table id 2 (PMT) and PID 0x0011 table id 0x42
  // (SDT).
  const uint8_t expectedTable = pid == 0x0000 ? 0x00 : pid == 0x1000 ? 0x02 : 0x42;
  if (s[0] != expectedTable || (pid != 0x0000 && pid != 0x1000 && pid != 0x0011))
    error("table " + std::to_string(s[0]) + " on PID " + std::to_string(pid));
  mSections[pid].assign(s, s + total);
  const uint16_t order[] = {0x0000, 0x1000, 0x0011};
  // Sections must come in the order PAT, PMT, SDT, counted by mTablesInRow mod 3. Each complete
  // set leaves tables pending until an audio packet gives them a time.
  if (pid != order[mTablesInRow % 3])
    error("tables out of order");
  if (++mTablesInRow % 3 == 0)
  {
    ++mTableSets;
    mTablesPending = true;
  }
}

void TsChecker::tablesAt(uint64_t time)
{
  if (!mTablesTimes.empty() && time - mTablesTimes.back() > kTablesEvery)
    error("tables gap from " + std::to_string(mTablesTimes.back()) + " to " + std::to_string(time));
  mTablesTimes.push_back(time);
}

uint64_t TsChecker::longestPcrGap() const
{
  // Stays 0 with fewer than two PCRs, and the same holds for longestTablesGap.
  uint64_t longest = 0;
  for (std::size_t i = 1; i < mPcrs.size(); ++i)
    longest = std::max(longest, mPcrs[i] - mPcrs[i - 1]);
  return longest;
}

uint64_t TsChecker::longestTablesGap() const
{
  uint64_t longest = 0;
  for (std::size_t i = 1; i < mTablesTimes.size(); ++i)
    longest = std::max(longest, mTablesTimes[i] - mTablesTimes[i - 1]);
  return longest;
}

void TsChecker::finishPes()
{
  mInPes = false;
  const uint8_t* h = mPesBytes.data();
  // Stream id 0xBD (private stream 1) carries 302M, and 0xC0 carries AAC audio.
  const uint8_t streamId = mCodec == Codec::pcm ? 0xBD : 0xC0;
  if (h[0] != 0 || h[1] != 0 || h[2] != 1 || h[3] != streamId)
    return error("PES start code or stream id");
  // The fixed flags allow only a PTS with a 5-byte header, so the payload starts at byte 14.
  if (h[6] != 0x84 || h[7] != 0x80 || h[8] != 5)
    error("PES flags");
  bool markers = false;
  mCurrent.pts = readTimestamp(h + 9, markers);
  if (!markers)
    error("PTS markers");
  mCurrent.payload.assign(mPesBytes.begin() + 14, mPesBytes.end());

  // The 90 kHz time of this PES's first sample, from the samples counted so far. After 48000
  // samples at 48 kHz, base is 90000 and the PTS must be 99000.
  const uint64_t base = mSamples * kClock / static_cast<uint64_t>(mRate);
  if (mCurrent.pts != base + kPtsOffset)
    error("PTS " + std::to_string(mCurrent.pts) + ", expected " +
          std::to_string(base + kPtsOffset));
  if (mTablesTimedByPes)
    tablesAt(base);
  mTablesTimedByPes = false;
  // The span a PES covers: 900 ticks for PCM, and for AAC 1024 samples rounded up, e.g.
  // 1024·90000/48000 + 1 = 1921. Later PCRs must lie strictly inside it.
  const uint64_t duration = mCodec == Codec::pcm ? 900 : 1024 * kClock / mRate + 1;
  if (mCurrent.pcr && mCurrent.pcrBase != base)
    error("PCR is not the PES time");
  // A PES without its own PCR needs an earlier PCR no more than 3600 ticks before base.
  if (!mCurrent.pcr && (!mHavePcrBeforePes || base - mPcrBeforePes > kPcrEvery))
    error("PCR missing");
  for (const uint64_t pcr : mCurrent.laterPcrs)
    if (pcr <= base || pcr >= base + duration)
      error("PCR " + std::to_string(pcr) + " outside its PES's time from " + std::to_string(base));
  // The base > back test avoids an unsigned wrap when the tables were timed after base.
  if (mTablesTimes.empty() ||
      (base > mTablesTimes.back() && base - mTablesTimes.back() > kTablesEvery))
    error("tables missing");

  if (mCodec == Codec::pcm)
    checkPcm(mCurrent);
  else
    checkAac(mCurrent);
  mPes.push_back(mCurrent);
}

void TsChecker::checkPcm(const TsPes& pes)
{
  const std::vector<uint8_t>& d = pes.payload;
  // A 4-byte header followed by whole 7-byte pairs.
  if (d.size() < 4 || (d.size() - 4) % 7 != 0)
    return error("302M payload size");
  const std::size_t frames = (d.size() - 4) / 7;
  // While the phase is still being learned, the first F bit at pair i sets the index so that pair
  // i lands on a multiple of 192. For F at i = 5 this gives 187, and 187 + 5 = 192.
  for (std::size_t i = 0; mFrameIndex == kLearnFirstFrame && i < frames; ++i)
    if (d[4 + 7 * i + 3] & 0x10)
      mFrameIndex = static_cast<long>((kAesBlock - i % kAesBlock) % kAesBlock);
  const uint32_t header = (d[0] << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
  // The top 16 bits must hold the payload size after the header: 3360 for 480 stereo frames in a
  // 3364-byte payload. Bits 14–15 and 6–13 must be 0, bits 4–5 must be 2 and the low 4 bits 0.
  if ((header >> 16) != d.size() - 4 || ((header >> 14) & 3) != 0 || ((header >> 6) & 0xFF) != 0 ||
      ((header >> 4) & 3) != 2 || (header & 0xF) != 0)
    error("302M header");
  for (std::size_t i = 0; i < frames; ++i, ++mFrameIndex)
  {
    const uint8_t* pair = d.data() + 4 + 7 * i;
    const bool f = (pair[3] & 0x10) != 0;
    if (f != (mFrameIndex % kAesBlock == 0))
      return error("302M frame-start bit at frame " + std::to_string(mFrameIndex));
    if ((pair[3] & 0xE0) || (pair[6] & 0x0F))
      return error("302M V, U or C bits");
  }
  mSamples += frames;
}

void TsChecker::checkAac(const TsPes& pes)
{
  const std::vector<uint8_t>& d = pes.payload;
  if (d.size() < 7)
    return error("ADTS frame too short");
  // The 13-bit frame_length spans bytes 3 to 5 and includes the 7-byte header. It must equal the
  // whole PES payload, which means one ADTS frame per PES.
  const int length = ((d[3] & 3) << 11) | (d[4] << 3) | (d[5] >> 5);
  // 0xFFF1 is the sync word with the MPEG-4 id, layer 0 and no CRC.
  if (d[0] != 0xFF || d[1] != 0xF1)
    error("ADTS sync, id, layer or protection");
  if ((d[2] >> 6) != 1)
    error("ADTS profile is not LC");
  if (((d[2] >> 2) & 0xF) != adtsIndex(mRate))
    error("ADTS sampling frequency index");
  if ((d[2] & 2) != 0)
    error("ADTS private bit");
  // The 3-bit channel configuration is split across bytes 2 and 3.
  if ((((d[2] & 1) << 2) | (d[3] >> 6)) != mChannels)
    error("ADTS channel configuration");
  if ((d[3] & 0x3C) != 0)
    error("ADTS flags");
  if (static_cast<std::size_t>(length) != d.size())
    error("ADTS frame length " + std::to_string(length) + " in a PES of " +
          std::to_string(d.size()));
  // Buffer fullness must be 0x7FF and the block count field 0, which means a single raw data
  // block.
  if ((((d[5] & 0x1F) << 6) | (d[6] >> 2)) != 0x7FF || (d[6] & 3) != 0)
    error("ADTS buffer fullness or block count");
  // Each AAC frame carries 1024 samples, which feed the next PES's expected PTS.
  mSamples += 1024;
}

} // namespace orvane::srt::test
