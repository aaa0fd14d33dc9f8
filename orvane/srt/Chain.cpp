#include "orvane/srt/Chain.h"

#include "orvane/srt/Adts.h"
#include "platform/iplug/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane::srt
{

namespace
{

constexpr int kAudioCounter = 0;
constexpr int kPmtCounter = 1;
constexpr int kSdtCounter = 2;
constexpr int kPatCounter = 3;
constexpr uint8_t kContinuityMask = 0x0F;

constexpr uint8_t kSyncByte = 0x47;
constexpr uint8_t kStartIndicator = 0x40;
constexpr uint8_t kPayloadOnly = 0x10;
constexpr uint8_t kAdaptationAndPayload = 0x30;
constexpr uint8_t kPcrFlag = 0x10;
constexpr uint8_t kStuffing = 0xFF;
constexpr int kTsHeaderBytes = 4;
constexpr int kTsPayloadBytes = Chain::kPacketBytes - kTsHeaderBytes; // 184
constexpr int kPcrFieldBytes = 8; // length, flags, 6 bytes of PCR
constexpr int kPesHeaderBytes = 14;
constexpr int kPesLengthExtra = 8; // PES header bytes after PES_packet_length
constexpr uint8_t kStreamIdAac = 0xC0;
constexpr uint8_t kStreamIdPcm = 0xBD;
constexpr uint8_t kStreamTypeAac = 0x0F;
constexpr uint8_t kStreamTypePcm = 0x06;
constexpr uint8_t kPesFlagsAligned = 0x84;
constexpr uint8_t kPesFlagsPts = 0x80;
constexpr uint8_t kPtsHeaderLength = 5;
constexpr uint8_t kPtsPrefix = 0x20;

constexpr uint16_t kTransportStreamId = 0x0001;
constexpr uint16_t kOriginalNetworkId = 0x0001;
constexpr uint16_t kProgramNumber = 0x0001;
constexpr uint8_t kTablePat = 0x00;
constexpr uint8_t kTablePmt = 0x02;
constexpr uint8_t kTableSdt = 0x42;
constexpr uint8_t kVersionCurrent = 0xC1; // version 0, current_next 1
constexpr uint8_t kServiceDescriptor = 0x48;
constexpr uint8_t kRegistrationDescriptor = 0x05;
constexpr uint8_t kServiceTypeRadio = 0x02;
constexpr uint8_t kRunningNoScrambling = 0x80;
constexpr uint8_t kNoEitFlags = 0xFC;
constexpr uint8_t kDvbUtf8 = 0x15; // DVB character table selector for UTF-8
constexpr std::size_t kMaxProviderBytes = 40;
constexpr std::size_t kMaxServiceBytes = 80;

constexpr std::array<uint32_t, 256> makeCrcTable()
{
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i)
  {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

uint32_t crc32Mpeg(const uint8_t* data, std::size_t length)
{
  uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i)
    crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ data[i]) & 0xFFu];
  return crc;
}

void put16(std::vector<uint8_t>& out, unsigned value)
{
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Fills in section_length (12 bits after the table id) and appends the CRC.
void finishSection(std::vector<uint8_t>& section, uint8_t lengthFlags)
{
  const std::size_t length = section.size() + 4 - 3;
  section[1] = static_cast<uint8_t>(lengthFlags | (length >> 8));
  section[2] = static_cast<uint8_t>(length);
  const uint32_t crc = crc32Mpeg(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    section.push_back(static_cast<uint8_t>(crc >> shift));
}

// Cut to at most `limit` bytes without splitting a UTF-8 character; a name that is not plain
// ASCII is marked as UTF-8 for the receiver.
void appendDvbName(std::vector<uint8_t>& out, const std::string& name, std::size_t limit)
{
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  const std::size_t room = ascii ? limit : limit - 1;
  const std::size_t n = iplug::utf8CutLength(name, room);
  out.push_back(static_cast<uint8_t>(ascii ? n : n + 1));
  if (!ascii)
    out.push_back(kDvbUtf8);
  out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
}

} // namespace

Chain::Chain()
    : mEncoderFactory(&AacEncoder::create)
    , mPacketSink([this](const uint8_t* packet, std::size_t length)
                  { sendAacPacket(packet, length); })
    , mAacInput(kAacFeedFrames * kPcmChannels)
    , mPayload(std::max(kPcmPayloadBytes, kMaxAdtsFrameBytes))
{
  mServiceName = mSettings.serviceName;
  mPat.reserve(kPacketBytes);
  mPmt.reserve(kPacketBytes);
  mSdt.reserve(kPacketBytes);
}

Chain::~Chain() = default;

int Chain::streamRate(int inputRate, int codec)
{
  return inputRate == kAacHostRate && codec != Settings::kCodecPcm ? kAacHostRate : kStreamRate;
}

int Chain::aacKbps(int bitrate, int channels)
{
  if (bitrate > 0)
    return bitrate;
  return channels == 1 ? Settings::kAutoBitrateMono : Settings::kAutoBitrateStereo;
}

bool Chain::configure(const Settings& settings, int inputRate, int channels, std::string& error)
{
  mSettings = settings;
  mCodec = settings.codec == Settings::kCodecPcm ? Settings::kCodecPcm : Settings::kCodecAac;
  mChannels = std::clamp(channels, 1, kPcmChannels);
  mRate = streamRate(inputRate, mCodec);
  mEncoder.reset();
  mStreaming = false;
  mConfigured = mResampler.configure(inputRate, mRate, mChannels);
  mConfigureError.clear();
  if (!mConfigured)
  {
    mConfigureError = "The host's sample rate of " + std::to_string(inputRate) +
                      " Hz cannot be converted to " + std::to_string(mRate) + " Hz.";
    error = mConfigureError;
  }
  return mConfigured;
}

bool Chain::restart(std::string& error)
{
  mIsPcm = mCodec == Settings::kCodecPcm;
  mServiceName = mSettings.serviceName;
  mContinuity.fill(0);
  mForceTables = true;
  mTablesSent = false;
  mPcrSent = false;
  mPcmCount = 0;
  mAacFill = 0;
  mTsFill = 0;
  mSamplesSent = 0;
  mStreaming = false;
  mEncoder.reset();
  if (!mConfigured)
  {
    error = mConfigureError;
    return false;
  }
  if (!mIsPcm)
  {
    mEncoder = mEncoderFactory(mRate, mChannels, aacKbps(mSettings.bitrate, mChannels), error);
    if (!mEncoder)
      return false;
  }
  buildSections();
  mStreaming = true;
  return true;
}

int Chain::takeFailedMessages()
{
  const int failed = mFailedMessages;
  mFailedMessages = 0;
  return failed;
}

void Chain::buildSections()
{
  mPat.assign({kTablePat, 0, 0});
  put16(mPat, kTransportStreamId);
  mPat.insert(mPat.end(), {kVersionCurrent, 0x00, 0x00});
  put16(mPat, kProgramNumber);
  put16(mPat, 0xE000u | kPmtPid);
  finishSection(mPat, 0xB0);

  mPmt.assign({kTablePmt, 0, 0});
  put16(mPmt, kProgramNumber);
  mPmt.insert(mPmt.end(), {kVersionCurrent, 0x00, 0x00});
  put16(mPmt, 0xE000u | kAudioPid);
  put16(mPmt, 0xF000u);
  mPmt.push_back(mIsPcm ? kStreamTypePcm : kStreamTypeAac);
  put16(mPmt, 0xE000u | kAudioPid);
  if (mIsPcm)
  {
    static constexpr uint8_t kBssd[] = {kRegistrationDescriptor, 4, 'B', 'S', 'S', 'D'};
    put16(mPmt, 0xF000u | sizeof(kBssd));
    mPmt.insert(mPmt.end(), std::begin(kBssd), std::end(kBssd));
  }
  else
  {
    put16(mPmt, 0xF000u);
  }
  finishSection(mPmt, 0xB0);

  mSdt.assign({kTableSdt, 0, 0});
  put16(mSdt, kTransportStreamId);
  mSdt.insert(mSdt.end(), {kVersionCurrent, 0x00, 0x00});
  put16(mSdt, kOriginalNetworkId);
  mSdt.push_back(0xFF);
  put16(mSdt, kProgramNumber);
  mSdt.push_back(kNoEitFlags);
  const std::size_t loopAt = mSdt.size();
  mSdt.insert(mSdt.end(), {0, 0, kServiceDescriptor, 0, kServiceTypeRadio});
  appendDvbName(mSdt, kProviderName, kMaxProviderBytes);
  appendDvbName(mSdt, mServiceName, kMaxServiceBytes);
  const std::size_t descriptorLength = mSdt.size() - (loopAt + 4);
  const std::size_t loopLength = descriptorLength + 2;
  mSdt[loopAt] = static_cast<uint8_t>(kRunningNoScrambling | (loopLength >> 8));
  mSdt[loopAt + 1] = static_cast<uint8_t>(loopLength);
  mSdt[loopAt + 3] = static_cast<uint8_t>(descriptorLength);
  finishSection(mSdt, 0xF0);
}

void Chain::pushBlock(const float* block, int frames, bool connected, MessageSink& sink)
{
  if (!connected || !mStreaming || block == nullptr)
    return;
  mSink = &sink;
  const int channels = mResampler.channels();
  mResampler.pushRuns(block, kBlockStride, frames,
                      [&](const float* left, const float* right, int count)
                      {
                        if (mIsPcm)
                          collectPcm(left, right, count);
                        else
                          collectAac(left, right, count, channels);
                      });
  if (!mIsPcm && mAacFill > 0)
  {
    feed(mAacInput.data(), static_cast<int>(mAacFill) / channels);
    mAacFill = 0;
  }
  mSink = nullptr;
}

void Chain::collectPcm(const float* left, const float* right, int count)
{
  while (count > 0)
  {
    const int n = std::min(count, kPcmFrames - mPcmCount);
    std::copy_n(left, n, mPcm.begin() + mPcmCount);
    std::copy_n(right, n, mPcm.begin() + kPcmFrames + mPcmCount);
    mPcmCount += n;
    left += n;
    right += n;
    count -= n;
    if (mPcmCount == kPcmFrames)
    {
      mSmpte302m.pack(mPcm.data(), kPcmFrames, kPcmChannels, kPcmFrames, mPayload.data());
      mux(mPayload.data(), kPcmPayloadBytes);
      mSamplesSent += kPcmFrames;
      mPcmCount = 0;
    }
  }
}

void Chain::collectAac(const float* left, const float* right, int count, int channels)
{
  const std::size_t full = static_cast<std::size_t>(kAacFeedFrames * channels);
  for (int j = 0; j < count; ++j)
  {
    mAacInput[mAacFill] = left[j];
    if (channels == kPcmChannels)
      mAacInput[mAacFill + 1] = right[j];
    mAacFill += static_cast<std::size_t>(channels);
    if (mAacFill == full)
    {
      feed(mAacInput.data(), static_cast<int>(mAacFill) / channels);
      mAacFill = 0;
    }
  }
}

void Chain::flush(MessageSink& sink)
{
  if (!mStreaming || mTsFill == 0)
    return;
  const std::size_t length = mTsFill;
  mTsFill = 0;
  if (!sink.send(mTs.data(), length))
    ++mFailedMessages;
}

void Chain::feed(const float* samples, int frames)
{
  if (mEncoder)
    mEncoder->encode(samples, frames, mPacketSink);
}

void Chain::sendAacPacket(const uint8_t* packet, std::size_t length)
{
  AdtsHeader header;
  if (!makeAdtsHeader(mRate, mChannels, length, header))
    return;
  std::copy(header.begin(), header.end(), mPayload.begin());
  std::memcpy(mPayload.data() + header.size(), packet, length);
  mux(mPayload.data(), header.size() + length);
  mSamplesSent += AacEncoder::kFramesPerPacket;
}

void Chain::mux(const uint8_t* data, std::size_t length)
{
  const uint64_t base = mSamplesSent * kClockRate / static_cast<uint64_t>(mRate);
  if (mForceTables || !mTablesSent || base >= mLastTablesTime + kTablesInterval)
    emitTables(base);
  bool pcr = !mPcrSent || base >= mLastPcrTime + kPcrInterval;
  uint64_t pcrTime = base;
  if (pcr)
  {
    mPcrSent = true;
    mLastPcrTime = base;
  }
  // An AAC frame lasts over 20 ms, too long a step for the PCR's 40 ms: its packets are timed
  // across the frame by the bytes before them, and the PCR and the tables go into the last packet
  // before they would come late, the tables with a PCR that times them.
  const uint64_t end = mIsPcm ? base
                              : (mSamplesSent + AacEncoder::kFramesPerPacket) * kClockRate /
                                    static_cast<uint64_t>(mRate);

  const uint64_t pts = base + kPtsOffset;
  const std::size_t pesLength = length + kPesLengthExtra;
  const uint8_t pes[kPesHeaderBytes] = {
      0x00,
      0x00,
      0x01,
      mIsPcm ? kStreamIdPcm : kStreamIdAac,
      static_cast<uint8_t>(pesLength >> 8),
      static_cast<uint8_t>(pesLength),
      kPesFlagsAligned,
      kPesFlagsPts,
      kPtsHeaderLength,
      static_cast<uint8_t>(kPtsPrefix | ((pts >> 29) & 0x0E) | 1),
      static_cast<uint8_t>(pts >> 22),
      static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1),
      static_cast<uint8_t>(pts >> 7),
      static_cast<uint8_t>(((pts << 1) & 0xFE) | 1),
  };

  const std::size_t total = kPesHeaderBytes + length;
  std::size_t placed = 0;
  bool first = true;
  while (placed < total)
  {
    if (!mIsPcm)
    {
      const uint64_t now = base + (end - base) * placed / total;
      const uint64_t next = base + (end - base) * std::min(placed + kTsPayloadBytes, total) / total;
      const bool tables = next > mLastTablesTime + kTablesInterval;
      if (tables)
        emitTables(now);
      if (!pcr && (tables || next > mLastPcrTime + kPcrInterval))
      {
        pcr = true;
        pcrTime = now;
        mLastPcrTime = now;
      }
    }
    uint8_t* packet = nextPacket();
    const std::size_t remaining = total - placed;
    const std::size_t room = pcr ? kTsPayloadBytes - kPcrFieldBytes : kTsPayloadBytes;
    const std::size_t field =
        remaining >= room ? (pcr ? kPcrFieldBytes : 0) : kTsPayloadBytes - remaining;
    uint8_t& counter = mContinuity[kAudioCounter];
    packet[0] = kSyncByte;
    packet[1] = static_cast<uint8_t>((first ? kStartIndicator : 0) | (kAudioPid >> 8));
    packet[2] = static_cast<uint8_t>(kAudioPid & 0xFF);
    packet[3] = static_cast<uint8_t>((field > 0 ? kAdaptationAndPayload : kPayloadOnly) | counter);
    counter = (counter + 1) & kContinuityMask;
    uint8_t* p = packet + kTsHeaderBytes;
    if (field > 0)
    {
      p[0] = static_cast<uint8_t>(field - 1);
      std::size_t used = 1;
      if (field >= 2)
      {
        p[used++] = pcr ? kPcrFlag : 0x00;
        if (pcr)
        {
          p[used++] = static_cast<uint8_t>(pcrTime >> 25);
          p[used++] = static_cast<uint8_t>(pcrTime >> 17);
          p[used++] = static_cast<uint8_t>(pcrTime >> 9);
          p[used++] = static_cast<uint8_t>(pcrTime >> 1);
          p[used++] = static_cast<uint8_t>(((pcrTime & 1) << 7) | 0x7E);
          p[used++] = 0x00;
        }
      }
      std::memset(p + used, kStuffing, field - used);
      p += field;
    }
    std::size_t take = kTsPayloadBytes - field;
    while (take > 0)
    {
      const std::size_t n =
          placed < kPesHeaderBytes ? std::min(take, kPesHeaderBytes - placed) : take;
      const uint8_t* from =
          placed < kPesHeaderBytes ? pes + placed : data + (placed - kPesHeaderBytes);
      std::memcpy(p, from, n);
      p += n;
      placed += n;
      take -= n;
    }
    finishPacket();
    first = false;
    pcr = false;
  }
}

void Chain::emitTables(uint64_t time)
{
  emitTable(kPatPid, kPatCounter, mPat);
  emitTable(kPmtPid, kPmtCounter, mPmt);
  emitTable(kSdtPid, kSdtCounter, mSdt);
  mForceTables = false;
  mTablesSent = true;
  mLastTablesTime = time;
}

void Chain::emitTable(uint16_t pid, int counter, const std::vector<uint8_t>& section)
{
  uint8_t* packet = nextPacket();
  packet[0] = kSyncByte;
  packet[1] = static_cast<uint8_t>(kStartIndicator | (pid >> 8));
  packet[2] = static_cast<uint8_t>(pid & 0xFF);
  packet[3] = static_cast<uint8_t>(kPayloadOnly | mContinuity[counter]);
  mContinuity[counter] = (mContinuity[counter] + 1) & kContinuityMask;
  packet[4] = 0x00; // pointer_field
  std::memcpy(packet + 5, section.data(), section.size());
  std::memset(packet + 5 + section.size(), kStuffing, kPacketBytes - 5 - section.size());
  finishPacket();
}

uint8_t* Chain::nextPacket()
{
  return mTs.data() + mTsFill;
}

void Chain::finishPacket()
{
  mTsFill += kPacketBytes;
  if (mTsFill < mTs.size())
    return;
  mTsFill = 0;
  if (mSink == nullptr || !mSink->send(mTs.data(), mTs.size()))
    ++mFailedMessages;
}

} // namespace orvane::srt
