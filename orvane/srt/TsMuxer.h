// The MPEG transport stream of the SRT sender: one program with one audio stream (AAC-LC in ADTS,
// or SMPTE 302M PCM), the PAT, PMT and SDT every 100 ms and a PCR at least every 40 ms, handed to
// a MessageSink as messages of seven 188-byte packets. Everything lives in the muxer itself, so a
// PES allocates nothing. Only the SRT sender thread touches a muxer.
#pragma once

#include "orvane/srt/MessageSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::srt
{

class TsMuxer
{
public:
  enum class Codec
  {
    aac,
    pcm,
  };

  static constexpr int kPacketBytes = 188;
  static constexpr int kPacketsPerMessage = 7;
  static constexpr int kMessageBytes = kPacketBytes * kPacketsPerMessage;
  static constexpr int kClockRate = 90000;
  static constexpr uint64_t kTablesInterval = 9000; // 100 ms
  static constexpr uint64_t kPcrInterval = 3600;    // 40 ms
  static constexpr uint64_t kPtsOffset = 9000;      // presentation 100 ms after the PCR
  static constexpr uint16_t kPatPid = 0x0000;
  static constexpr uint16_t kSdtPid = 0x0011;
  static constexpr uint16_t kAudioPid = 0x0100; // also the PCR's
  static constexpr uint16_t kPmtPid = 0x1000;
  static constexpr const char* kProviderName = "Telmarro";
  static constexpr int kPtsBytes = 5;
  static constexpr int kPcrBytes = 6;

  // [sender-thread] Builds no tables yet: restart does, before the first PES.
  TsMuxer() = default;

  // [sender-thread] Starts a fresh stream of `codec` at `rate` Hz named `serviceName`: tables,
  // continuity counters and stream time from 0. A half-filled message is dropped.
  void restart(Codec codec, int rate, const std::string& serviceName);

  // [sender-thread] One access unit of `frames` stream frames, `length` bytes at `data`, as one
  // PES packet, with the tables and a PCR where they are due. Whole messages go to `sink`.
  void writePes(const uint8_t* data, std::size_t length, int frames, MessageSink& sink);

  // [sender-thread] Sends the packets of the message being filled as one shorter message.
  void flush(MessageSink& sink);

  // [sender-thread] Messages the sink refused since the last call.
  int takeFailedMessages();

  // [any-thread] The presentation time stamp of a PES header that carries no other, 5 bytes.
  static void writePts(uint8_t* out, uint64_t pts);
  // [any-thread] A PCR of 90 kHz `base` and no 27 MHz extension, in its 6-byte form.
  static void writePcr(uint8_t* out, uint64_t base);
  // [any-thread] The MPEG-2 CRC-32 of a table section.
  static uint32_t crc32(const uint8_t* data, std::size_t length);

private:
  // A table section with its CRC, as it goes behind the pointer field of its packet; built in
  // place, so that a restart allocates nothing.
  struct Section
  {
    // The long form's header up to last_section_number; finish fills in the length.
    void start(uint8_t tableId, uint16_t tableIdExtension);
    void put8(uint8_t value);
    void put16(unsigned value);
    void put(const void* data, std::size_t length);
    // A DVB text: its length byte, then `name` cut to at most `limit` bytes on a character
    // boundary; a name that is not plain ASCII is marked as UTF-8 for the receiver.
    void putDvbName(const std::string& name, std::size_t limit);
    // section_length after the table id's `flags`, then the CRC.
    void finish(uint8_t flags);

    std::array<uint8_t, kPacketBytes> bytes{}; // room beyond what one packet carries
    std::size_t size = 0;
  };

  // One packet of the PES whose `header` and `data` make `total` bytes, `placed` of them sent
  // before it, with the PCR of `pcrBase` when `pcr` is set. Returns the bytes placed after it.
  std::size_t writePesPacket(const uint8_t* header, const uint8_t* data, std::size_t total,
                             std::size_t placed, bool pcr, uint64_t pcrBase, MessageSink& sink);
  // The PAT, the PMT and the SDT, sent at `time` (90 kHz).
  void writeTables(uint64_t time, MessageSink& sink);
  void writeTable(uint16_t pid, uint8_t& counter, const Section& section, MessageSink& sink);
  void buildPat();
  void buildPmt();
  void buildSdt(const std::string& serviceName);
  // The message's next packet is built in place, then finishPacket sends the message once full.
  uint8_t* nextPacket();
  void finishPacket(MessageSink& sink);

  static constexpr int kDefaultRate = 48000;

  Codec mCodec = Codec::aac;
  int mRate = kDefaultRate;
  uint8_t mAudioCounter = 0;
  uint8_t mPmtCounter = 0;
  uint8_t mSdtCounter = 0;
  uint8_t mPatCounter = 0;
  bool mForceTables = true;
  bool mTablesSent = false;
  bool mPcrSent = false;
  uint64_t mLastTablesTime = 0;
  uint64_t mLastPcrTime = 0;
  uint64_t mFramesSent = 0; // stream frames muxed since the last restart: the time base
  Section mPat;
  Section mPmt;
  Section mSdt;
  std::array<uint8_t, kMessageBytes> mTs{};
  std::size_t mTsFill = 0;
  int mFailedMessages = 0;
};

} // namespace orvane::srt
