#include "orvane/srt/Adts.h"

namespace orvane::srt
{

namespace
{

constexpr std::array<int, 13> kSampleRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                              22050, 16000, 12000, 11025, 8000,  7350};
constexpr int kMaxChannelConfiguration = 7;
constexpr size_t kMaxFrameLength = (size_t(1) << 13) - 1;
constexpr uint8_t kSyncHigh = 0xFF;
constexpr uint8_t kSyncLowMpeg4NoCrc = 0xF1;   // sync 0xF, ID 0, layer 0, protection_absent 1
constexpr uint8_t kProfileLc = 0x40;           // profile 1: object type 2 (AAC LC) - 1
constexpr uint8_t kFullnessHighBits = 0x1F;    // top five bits of buffer fullness 0x7FF
constexpr uint8_t kFullnessLowOneBlock = 0xFC; // its low six bits, then one raw data block

} // namespace

int adtsSampleRateIndex(int sampleRate)
{
  for (size_t i = 0; i < kSampleRates.size(); ++i)
  {
    if (kSampleRates[i] == sampleRate)
    {
      return int(i);
    }
  }
  return -1;
}

bool makeAdtsHeader(int sampleRate, int channels, size_t length, AdtsHeader& header)
{
  const int index = adtsSampleRateIndex(sampleRate);
  const size_t frameLength = length + kAdtsHeaderSize;
  if (index < 0 || channels < 1 || channels > kMaxChannelConfiguration ||
      frameLength > kMaxFrameLength)
  {
    return false;
  }
  // Private bit and the four one-bit flags stay 0.
  header = {kSyncHigh,
            kSyncLowMpeg4NoCrc,
            uint8_t(kProfileLc | (index << 2) | (channels >> 2)),
            uint8_t(((channels & 3) << 6) | (frameLength >> 11)),
            uint8_t((frameLength >> 3) & 0xFF),
            uint8_t(((frameLength & 7) << 5) | kFullnessHighBits),
            kFullnessLowOneBlock};
  return true;
}

} // namespace orvane::srt
