// The AAC encoder on the system's audio converter. Internal to the SRT sender: made through
// AacEncoder::create. Everything it needs is allocated at creation; one thread at a time.
#pragma once

#include "orvane/srt/AacEncoder.h"
#include "platform/audiotoolbox/AudioConverter.h"

#include <array>
#include <vector>

namespace orvane::srt
{

class MacAacEncoder : public AacEncoder
{
public:
  static constexpr size_t kStagingBytes = 8192;
  static constexpr int kPendingFrames = 4096;

  // [sender-thread] Takes ownership of `converter`.
  MacAacEncoder(AudioConverterRef converter, int channels, size_t maxPacketBytes);
  ~MacAacEncoder() override;
  MacAacEncoder(const MacAacEncoder&) = delete;
  MacAacEncoder& operator=(const MacAacEncoder&) = delete;

  // [sender-thread]
  void encode(const float* samples, int frames, const PacketSink& sink) override;

  // [sender-thread] The converter's input procedure, called inside the fill call.
  static OSStatus supply(AudioConverterRef converter, UInt32* ioPackets, AudioBufferList* data,
                         AudioStreamPacketDescription** descriptions, void* userData);

private:
  int unconsumedFrames() const;

  AudioConverterRef converter;
  int channels;
  std::vector<uint8_t> packet;
  std::vector<float> pending;
  std::array<uint8_t, kStagingBytes> staging{};
  int consumed = 0;
  int offerLeft = 0;
};

} // namespace orvane::srt
