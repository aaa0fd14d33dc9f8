#include "orvane/srt/TsMuxer.h"

#include "platform/iplug/Utf8.h"

#include <algorithm>
#include <cstring>

namespace orvane::srt
{

namespace
{

// Transport packet header.
constexpr uint8_t kSyncByte = 0x47;
constexpr uint8_t kPayloadUnitStart = 0x40;
constexpr unsigned kPidHighMask = 0x1F; // the PID's top 5 bits share a byte with the flags
constexpr unsigned kByteMask = 0xFF;
constexpr uint8_t kPayloadOnly = 0x10;          // adaptation_field_control '01'
constexpr uint8_t kAdaptationAndPayload = 0x30; // adaptation_field_control '11'
constexpr uint8_t kContinuityMask = 0x0F;
constexpr int kTsHeaderBytes = 4;
constexpr int kTsPayloadBytes = TsMuxer::kPacketBytes - kTsHeaderBytes; // 184

// Adaptation field.
constexpr std::size_t kAdaptationLengthBytes = 1;
constexpr std::size_t kAdaptationFlagsBytes = 1;
constexpr std::size_t kPcrFieldBytes =
    kAdaptationLengthBytes + kAdaptationFlagsBytes + TsMuxer::kPcrBytes; // 8
constexpr uint8_t kNoAdaptationFlags = 0x00;
constexpr uint8_t kPcrFlag = 0x10;
constexpr uint8_t kStuffing = 0xFF;

// Time stamps and the PCR's base count 90 kHz ticks in 33 bits.
constexpr int kTimeBits = 33;
constexpr uint64_t kTimeMask = (uint64_t{1} << kTimeBits) - 1;

// PCR: the 33-bit base, 6 reserved bits, a 9-bit 27 MHz extension, 48 bits in all.
constexpr int kPcrExtensionBits = 9;
constexpr int kPcrReservedBits = 6;
constexpr uint64_t kPcrReserved = (uint64_t{1} << kPcrReservedBits) - 1;
constexpr uint64_t kPcrExtension = 0;

// PTS: 33 bits sent as 3, 15 and 15, each part followed by a marker bit.
constexpr int kPtsPartBits = 15;
constexpr uint64_t kPtsPartMask = (uint64_t{1} << kPtsPartBits) - 1;
constexpr uint64_t kPtsTopMask = kTimeMask >> (2 * kPtsPartBits);
constexpr unsigned kMarkerBit = 0x01;
constexpr uint8_t kPtsOnlyPrefix = 0x20; // '0010': a PTS and no DTS

// PES header.
constexpr uint8_t kPesStartCode[] = {0x00, 0x00, 0x01};
constexpr uint8_t kStreamIdAac = 0xC0;   // MPEG audio stream 0
constexpr uint8_t kStreamIdPcm = 0xBD;   // private_stream_1
constexpr uint8_t kPesMarkerBits = 0x80; // '10' before the scrambling and priority flags
constexpr uint8_t kDataAlignmentIndicator = 0x04;
constexpr uint8_t kPtsDtsFlagsPtsOnly = 0x80;
constexpr std::size_t kPesStreamIdBytes = 1;
constexpr std::size_t kPesLengthBytes = 2;
constexpr std::size_t kPesFlagsBytes = 3; // two flag bytes and PES_header_data_length
// Bytes of the header after PES_packet_length, which that field counts with the payload.
constexpr std::size_t kPesLengthExtra = kPesFlagsBytes + TsMuxer::kPtsBytes; // 8
constexpr std::size_t kPesHeaderBytes =
    sizeof kPesStartCode + kPesStreamIdBytes + kPesLengthBytes + kPesLengthExtra; // 14

// Sections.
constexpr uint8_t kPointerField = 0x00; // the section starts right behind it
constexpr int kPointerFieldBytes = 1;
constexpr std::size_t kSectionRoom = kTsPayloadBytes - kPointerFieldBytes; // 183
constexpr uint8_t kTableIdPat = 0x00;
constexpr uint8_t kTableIdPmt = 0x02;
constexpr uint8_t kTableIdSdt = 0x42; // service description, actual transport stream
constexpr uint8_t kSectionSyntaxIndicator = 0x80;
constexpr uint8_t kSectionReservedBits = 0x30;
constexpr uint8_t kSdtReservedFutureUseBit = 0x40;
constexpr uint8_t kPsiSectionFlags = kSectionSyntaxIndicator | kSectionReservedBits; // B0
constexpr uint8_t kSdtSectionFlags = kPsiSectionFlags | kSdtReservedFutureUseBit;    // F0
constexpr std::size_t kSectionLengthAt = 1;
constexpr std::size_t kSectionHeaderBytes = 3; // table_id and the 12-bit section_length
constexpr std::size_t kCrcBytes = 4;
constexpr uint8_t kVersionReservedBits = 0xC0;
constexpr uint8_t kVersionNumber = 0;
constexpr uint8_t kCurrentNextIndicator = 0x01;
constexpr uint8_t kVersionCurrent =
    kVersionReservedBits | (kVersionNumber << 1) | kCurrentNextIndicator; // C1
constexpr uint8_t kSectionNumber = 0x00;
constexpr uint8_t kLastSectionNumber = 0x00;
constexpr unsigned kReservedPidBits = 0xE000;    // 3 reserved bits before a 13-bit PID
constexpr unsigned kReservedLengthBits = 0xF000; // 4 reserved bits before a 12-bit length
constexpr unsigned kNoDescriptors = 0;

// Identifiers of the stream.
constexpr uint16_t kTransportStreamId = 0x0001;
constexpr uint16_t kOriginalNetworkId = 0x0001;
constexpr uint16_t kProgramNumber = 0x0001; // also the SDT's service_id
constexpr uint8_t kStreamTypeAac = 0x0F;    // ADTS AAC
constexpr uint8_t kStreamTypePcm = 0x06;    // PES private data

// PMT descriptors.
constexpr uint8_t kRegistrationDescriptor = 0x05;
constexpr uint8_t kFormatIdentifierBytes = 4;
constexpr uint8_t kSmpte302mRegistration[] = {
    kRegistrationDescriptor, kFormatIdentifierBytes, 'B', 'S', 'S', 'D'};

// SDT.
constexpr uint8_t kSdtReservedFutureUse = 0xFF;
constexpr uint8_t kNoEitFlags = 0xFC; // reserved bits, no EIT schedule, no EIT present/following
constexpr uint8_t kRunningNoScrambling = 0x80; // running_status 4, free_CA_mode 0
constexpr uint8_t kServiceDescriptor = 0x48;
constexpr std::size_t kDescriptorHeaderBytes = 2; // tag and length
constexpr uint8_t kServiceTypeRadio = 0x02;       // digital radio sound service
constexpr uint8_t kDvbUtf8 = 0x15;                // DVB character table selector for UTF-8
constexpr unsigned char kAsciiLimit = 0x80;
constexpr std::size_t kMaxProviderBytes = 40;
constexpr std::size_t kMaxServiceBytes = 80;

// MPEG-2 CRC-32: polynomial 04C11DB7, most significant bit first, no final inversion.
constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;
constexpr uint32_t kCrcInitial = 0xFFFFFFFFu;
constexpr uint32_t kCrcTopBit = 0x80000000u;
constexpr int kCrcTableSize = 256;
constexpr int kCrcByteShift = 24;

constexpr std::array<uint32_t, kCrcTableSize> makeCrcTable()
{
  std::array<uint32_t, kCrcTableSize> table{};
  for (uint32_t i = 0; i < kCrcTableSize; ++i)
  {
    uint32_t c = i << kCrcByteShift;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & kCrcTopBit) ? (c << 1) ^ kCrcPolynomial : c << 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, kCrcTableSize> kCrcTable = makeCrcTable();

// The low 16 bits of `value`, most significant byte first.
void writeBe16(uint8_t* out, unsigned value)
{
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value);
}

// Sync byte, PID, flags and the continuity counter, which then moves on.
void writePacketHeader(uint8_t* packet, uint16_t pid, bool unitStart, bool adaptation,
                       uint8_t& counter)
{
  packet[0] = kSyncByte;
  packet[1] =
      static_cast<uint8_t>((unitStart ? kPayloadUnitStart : 0) | ((pid >> 8) & kPidHighMask));
  packet[2] = static_cast<uint8_t>(pid & kByteMask);
  packet[3] = static_cast<uint8_t>((adaptation ? kAdaptationAndPayload : kPayloadOnly) | counter);
  counter = (counter + 1) & kContinuityMask;
}

// An adaptation field of `bytes` bytes: its length, the flags with the PCR when `pcr` is set,
// and stuffing to the end. A field of one byte is its length alone.
void writeAdaptationField(uint8_t* field, std::size_t bytes, bool pcr, uint64_t pcrBase)
{
  field[0] = static_cast<uint8_t>(bytes - kAdaptationLengthBytes);
  std::size_t used = kAdaptationLengthBytes;
  if (bytes > kAdaptationLengthBytes)
  {
    field[used] = pcr ? kPcrFlag : kNoAdaptationFlags;
    used += kAdaptationFlagsBytes;
    if (pcr)
    {
      TsMuxer::writePcr(field + used, pcrBase);
      used += TsMuxer::kPcrBytes;
    }
  }
  std::memset(field + used, kStuffing, bytes - used);
}

void writePesHeader(uint8_t* out, uint8_t streamId, std::size_t payloadBytes, uint64_t pts)
{
  std::memcpy(out, kPesStartCode, sizeof kPesStartCode);
  out += sizeof kPesStartCode;
  *out++ = streamId;
  writeBe16(out, static_cast<unsigned>(payloadBytes + kPesLengthExtra));
  out += kPesLengthBytes;
  *out++ = kPesMarkerBits | kDataAlignmentIndicator;
  *out++ = kPtsDtsFlagsPtsOnly;
  *out++ = TsMuxer::kPtsBytes; // PES_header_data_length
  TsMuxer::writePts(out, pts);
}

} // namespace

void TsMuxer::Section::put8(uint8_t value)
{
  bytes[size++] = value;
}

void TsMuxer::Section::put16(unsigned value)
{
  writeBe16(bytes.data() + size, value);
  size += 2;
}

void TsMuxer::Section::put(const void* data, std::size_t length)
{
  std::memcpy(bytes.data() + size, data, length);
  size += length;
}

void TsMuxer::Section::start(uint8_t tableId, uint16_t tableIdExtension)
{
  size = 0;
  put8(tableId);
  put16(0); // section_length, filled in by finish
  put16(tableIdExtension);
  put8(kVersionCurrent);
  put8(kSectionNumber);
  put8(kLastSectionNumber);
}

void TsMuxer::Section::finish(uint8_t flags)
{
  const std::size_t length = size + kCrcBytes - kSectionHeaderBytes;
  writeBe16(bytes.data() + kSectionLengthAt, flags << 8 | static_cast<unsigned>(length));
  const uint32_t crc = crc32(bytes.data(), size);
  put16(crc >> 16);
  put16(crc);
}

void TsMuxer::Section::putDvbName(const std::string& name, std::size_t limit)
{
  const bool ascii =
      std::all_of(name.begin(), name.end(),
                  [](char ch) { return static_cast<unsigned char>(ch) < kAsciiLimit; });
  const std::size_t room = ascii ? limit : limit - 1;
  const std::size_t n = iplug::utf8CutLength(name, room);
  put8(static_cast<uint8_t>(ascii ? n : n + 1));
  if (!ascii)
    put8(kDvbUtf8);
  put(name.data(), n);
}

void TsMuxer::writePts(uint8_t* out, uint64_t pts)
{
  const uint64_t top = (pts >> (2 * kPtsPartBits)) & kPtsTopMask;
  const uint64_t middle = (pts >> kPtsPartBits) & kPtsPartMask;
  const uint64_t low = pts & kPtsPartMask;
  out[0] = static_cast<uint8_t>(kPtsOnlyPrefix | top << 1 | kMarkerBit);
  writeBe16(out + 1, static_cast<unsigned>(middle << 1 | kMarkerBit));
  writeBe16(out + 3, static_cast<unsigned>(low << 1 | kMarkerBit));
}

void TsMuxer::writePcr(uint8_t* out, uint64_t base)
{
  const uint64_t pcr = (base & kTimeMask) << (kPcrReservedBits + kPcrExtensionBits) |
                       kPcrReserved << kPcrExtensionBits | kPcrExtension;
  for (int i = 0; i < kPcrBytes; ++i)
    out[i] = static_cast<uint8_t>(pcr >> (8 * (kPcrBytes - 1 - i)));
}

uint32_t TsMuxer::crc32(const uint8_t* data, std::size_t length)
{
  uint32_t crc = kCrcInitial;
  for (std::size_t i = 0; i < length; ++i)
    crc = (crc << 8) ^ kCrcTable[((crc >> kCrcByteShift) ^ data[i]) & kByteMask];
  return crc;
}

void TsMuxer::restart(Codec codec, int rate, const std::string& serviceName)
{
  mCodec = codec;
  mRate = rate;
  mAudioCounter = mPmtCounter = mSdtCounter = mPatCounter = 0;
  mForceTables = true;
  mTablesSent = false;
  mPcrSent = false;
  mFramesSent = 0;
  mTsFill = 0;
  buildPat();
  buildPmt();
  buildSdt(serviceName);
}

int TsMuxer::takeFailedMessages()
{
  const int failed = mFailedMessages;
  mFailedMessages = 0;
  return failed;
}

void TsMuxer::buildPat()
{
  mPat.start(kTableIdPat, kTransportStreamId);
  mPat.put16(kProgramNumber);
  mPat.put16(kReservedPidBits | kPmtPid);
  mPat.finish(kPsiSectionFlags);
}

void TsMuxer::buildPmt()
{
  const bool pcm = mCodec == Codec::pcm;
  mPmt.start(kTableIdPmt, kProgramNumber);
  mPmt.put16(kReservedPidBits | kAudioPid); // PCR_PID
  mPmt.put16(kReservedLengthBits | kNoDescriptors);
  mPmt.put8(pcm ? kStreamTypePcm : kStreamTypeAac);
  mPmt.put16(kReservedPidBits | kAudioPid);
  if (pcm)
  {
    mPmt.put16(kReservedLengthBits | sizeof kSmpte302mRegistration);
    mPmt.put(kSmpte302mRegistration, sizeof kSmpte302mRegistration);
  }
  else
  {
    mPmt.put16(kReservedLengthBits | kNoDescriptors);
  }
  mPmt.finish(kPsiSectionFlags);
}

void TsMuxer::buildSdt(const std::string& serviceName)
{
  mSdt.start(kTableIdSdt, kTransportStreamId);
  mSdt.put16(kOriginalNetworkId);
  mSdt.put8(kSdtReservedFutureUse);
  mSdt.put16(kProgramNumber);
  mSdt.put8(kNoEitFlags);
  const std::size_t loopAt = mSdt.size;
  mSdt.put16(0); // running status, free_CA_mode and descriptors_loop_length, below
  const std::size_t descriptorAt = mSdt.size;
  mSdt.put8(kServiceDescriptor);
  mSdt.put8(0); // descriptor_length, below
  mSdt.put8(kServiceTypeRadio);
  mSdt.putDvbName(kProviderName, kMaxProviderBytes);
  mSdt.putDvbName(serviceName, kMaxServiceBytes);
  const std::size_t loopLength = mSdt.size - descriptorAt;
  writeBe16(mSdt.bytes.data() + loopAt,
            kRunningNoScrambling << 8 | static_cast<unsigned>(loopLength));
  mSdt.bytes[descriptorAt + 1] = static_cast<uint8_t>(loopLength - kDescriptorHeaderBytes);
  mSdt.finish(kSdtSectionFlags);
}

void TsMuxer::writePes(const uint8_t* data, std::size_t length, int frames, MessageSink& sink)
{
  const uint64_t rate = static_cast<uint64_t>(mRate);
  const uint64_t base = mFramesSent * kClockRate / rate;
  mFramesSent += static_cast<uint64_t>(frames);
  if (mForceTables || !mTablesSent || base >= mLastTablesTime + kTablesInterval)
    writeTables(base, sink);
  bool pcr = !mPcrSent || base >= mLastPcrTime + kPcrInterval;
  uint64_t pcrBase = base;
  if (pcr)
  {
    mPcrSent = true;
    mLastPcrTime = base;
  }
  // A 302M PES lasts 10 ms, and all its packets take its time. An AAC frame lasts over 20 ms, too
  // long a step for the PCR's 40 ms: its packets are timed across the frame by the bytes before
  // them, and the PCR and the tables go into the last packet before they would come late, the
  // tables with a PCR that times them.
  const bool spread = mCodec == Codec::aac;
  const uint64_t end = spread ? mFramesSent * kClockRate / rate : base;

  uint8_t header[kPesHeaderBytes];
  writePesHeader(header, mCodec == Codec::pcm ? kStreamIdPcm : kStreamIdAac, length,
                 base + kPtsOffset);

  const std::size_t total = kPesHeaderBytes + length;
  std::size_t placed = 0;
  while (placed < total)
  {
    if (spread)
    {
      const uint64_t now = base + (end - base) * placed / total;
      const uint64_t next = base + (end - base) * std::min(placed + kTsPayloadBytes, total) / total;
      const bool tables = next > mLastTablesTime + kTablesInterval;
      if (tables)
        writeTables(now, sink);
      if (!pcr && (tables || next > mLastPcrTime + kPcrInterval))
      {
        pcr = true;
        pcrBase = now;
        mLastPcrTime = now;
      }
    }
    placed = writePesPacket(header, data, total, placed, pcr, pcrBase, sink);
    pcr = false;
  }
}

std::size_t TsMuxer::writePesPacket(const uint8_t* header, const uint8_t* data, std::size_t total,
                                    std::size_t placed, bool pcr, uint64_t pcrBase,
                                    MessageSink& sink)
{
  // The PCR takes room in the packet's adaptation field; the last packet stuffs its field so
  // that it ends with the PES's last byte.
  const std::size_t remaining = total - placed;
  const std::size_t room = pcr ? kTsPayloadBytes - kPcrFieldBytes : kTsPayloadBytes;
  const std::size_t field =
      remaining >= room ? (pcr ? kPcrFieldBytes : 0) : kTsPayloadBytes - remaining;
  uint8_t* packet = nextPacket();
  writePacketHeader(packet, kAudioPid, placed == 0, field > 0, mAudioCounter);
  uint8_t* out = packet + kTsHeaderBytes;
  if (field > 0)
    writeAdaptationField(out, field, pcr, pcrBase);
  out += field;
  std::size_t take = kTsPayloadBytes - field;
  if (placed < kPesHeaderBytes)
  {
    const std::size_t n = std::min(take, kPesHeaderBytes - placed);
    std::memcpy(out, header + placed, n);
    out += n;
    placed += n;
    take -= n;
  }
  if (take > 0)
  {
    std::memcpy(out, data + (placed - kPesHeaderBytes), take);
    placed += take;
  }
  finishPacket(sink);
  return placed;
}

void TsMuxer::writeTables(uint64_t time, MessageSink& sink)
{
  writeTable(kPatPid, mPatCounter, mPat, sink);
  writeTable(kPmtPid, mPmtCounter, mPmt, sink);
  writeTable(kSdtPid, mSdtCounter, mSdt, sink);
  mForceTables = false;
  mTablesSent = true;
  mLastTablesTime = time;
}

void TsMuxer::writeTable(uint16_t pid, uint8_t& counter, const Section& section, MessageSink& sink)
{
  uint8_t* packet = nextPacket();
  writePacketHeader(packet, pid, true, false, counter);
  uint8_t* out = packet + kTsHeaderBytes;
  out[0] = kPointerField;
  out += kPointerFieldBytes;
  std::memcpy(out, section.bytes.data(), section.size);
  std::memset(out + section.size, kStuffing, kSectionRoom - section.size);
  finishPacket(sink);
}

void TsMuxer::flush(MessageSink& sink)
{
  if (mTsFill == 0)
    return;
  const std::size_t length = mTsFill;
  mTsFill = 0;
  if (!sink.send(mTs.data(), length))
    ++mFailedMessages;
}

uint8_t* TsMuxer::nextPacket()
{
  return mTs.data() + mTsFill;
}

void TsMuxer::finishPacket(MessageSink& sink)
{
  mTsFill += kPacketBytes;
  if (mTsFill < mTs.size())
    return;
  mTsFill = 0;
  if (!sink.send(mTs.data(), mTs.size()))
    ++mFailedMessages;
}

} // namespace orvane::srt
