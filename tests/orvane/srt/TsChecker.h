// An independent reader of the chain's output for the tests: it walks every message and packet
// and records what is wrong (message sizes, continuity, PCR and table spacing, section CRCs, PES
// lengths, a PES cut short, the 302M header and frame-start bits, the ADTS fields), plus what it
// saw for exact checks, and how often the PCR and the tables come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane::srt::test
{

struct TsPes
{
  uint64_t pts = 0;
  bool pcr = false; // in the first packet
  uint64_t pcrBase = 0;
  std::vector<uint64_t> laterPcrs; // in the PES's other packets (AAC)
  bool afterTables = false;
  int packets = 0;
  std::vector<uint8_t> payload; // after the 14-byte PES header
};

class TsChecker
{
public:
  enum class Codec
  {
    pcm,
    aac
  };

  // `firstFrame`: the 302M packer's 192-frame counter at the first frame of this stream, or
  // kLearnFirstFrame to take it from the first frame-start bit (the counter runs on across
  // receivers, so a later receiver's stream may start anywhere in a block).
  static constexpr long kLearnFirstFrame = -1;
  TsChecker(Codec codec, int rate, int channels, long firstFrame = 0);

  // One SRT message: seven packets, or fewer as the last message of a stream that ended cleanly.
  void message(const uint8_t* data, std::size_t length);
  // The stream ended cleanly: a PES still open is an error, as a receiver would see it.
  void finish();

  const std::vector<std::string>& errors() const { return mErrors; }
  const std::vector<TsPes>& pes() const { return mPes; }
  int messages() const { return mMessages; }
  int tableSets() const { return mTableSets; }
  // The last section seen per table PID, CRC included.
  const std::vector<uint8_t>& section(uint16_t pid) { return mSections[pid]; }
  std::string summary() const;
  // Longest time between two PCRs, and between two sets of tables, in 90 kHz ticks. A set of
  // tables is timed by the audio packet after it: by its PCR, or by its PES's time stamp when it
  // starts a PES; tables before an audio packet of neither kind are an error.
  uint64_t longestPcrGap() const;
  uint64_t longestTablesGap() const;

  static uint32_t crc(const uint8_t* data, std::size_t length);

private:
  void packet(const uint8_t* p);
  void table(uint16_t pid, const uint8_t* payload, std::size_t length);
  void finishPes();
  void tablesAt(uint64_t time);
  void checkPcm(const TsPes& pes);
  void checkAac(const TsPes& pes);
  void error(const std::string& text);

  Codec mCodec;
  int mRate;
  int mChannels;
  int mMessages = 0;
  bool mShortMessage = false;
  long mPackets = 0;
  int mTableSets = 0;
  int mTablesInRow = 0;
  bool mTablesPending = false;
  uint64_t mLastPcr = 0;
  bool mHavePcr = false;
  uint64_t mPcrBeforePes = 0;
  bool mHavePcrBeforePes = false;
  std::vector<uint64_t> mPcrs;
  std::vector<uint64_t> mTablesTimes;
  bool mTablesTimedByPes = false; // the last set's time comes with the PES that follows it
  uint64_t mSamples = 0;
  long mFrameIndex = 0;
  std::map<uint16_t, int> mContinuity;
  std::map<uint16_t, std::vector<uint8_t>> mSections;
  bool mInPes = false;
  std::vector<uint8_t> mPesBytes;
  TsPes mCurrent;
  std::vector<TsPes> mPes;
  std::vector<std::string> mErrors;
};

} // namespace orvane::srt::test
