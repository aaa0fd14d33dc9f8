/*
 * Starts the platform AAC encoder. It describes the input as packed, interleaved 32-bit float PCM
 * and the output as AAC-LC with kFramesPerPacket frames per packet, opens an AudioToolbox
 * converter and sets its bit rate. It then asks the converter for its largest packet size and
 * gives the converter to a MacAacEncoder. Every failing path after the converter exists disposes
 * of it before returning null with `error` set.
 */
#include "orvane/srt/AacEncoder.h"

#include "orvane/srt/MacAacEncoder.h"

#include <cstdint>
#include <limits>
#include <new>

namespace orvane::srt
{

namespace
{

constexpr UInt32 kBytesPerSample = sizeof(float);
constexpr UInt32 kBitsPerSample = 8 * kBytesPerSample;
constexpr int64_t kBitsPerKilobit = 1000;
// Used when the converter does not say how large its packets can get: 6144 bits per channel,
// twice over.
constexpr size_t kFallbackPacketBytesPerChannel = 1536;

} // namespace

std::unique_ptr<AacEncoder> AacEncoder::create(int sampleRate, int channels, int kbps,
                                               std::string& error)
{
  const std::string notStarted = "The Mac's AAC encoder could not be started.";
  // Bytes per frame are 4 per channel, 8 for stereo; with one frame per packet, the bytes per
  // packet are the same.
  const UInt32 perFrame = kBytesPerSample * UInt32(channels);
  const AudioStreamBasicDescription input{Float64(sampleRate),
                                          kAudioFormatLinearPCM,
                                          kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                                          perFrame,
                                          1,
                                          perFrame,
                                          UInt32(channels),
                                          kBitsPerSample,
                                          0};
  // For compressed output the byte and bit sizes stay 0, since packet sizes vary; the flags field
  // carries the AAC-LC object type.
  const AudioStreamBasicDescription output{Float64(sampleRate),
                                           kAudioFormatMPEG4AAC,
                                           kMPEG4Object_AAC_LC,
                                           0,
                                           UInt32(kFramesPerPacket),
                                           0,
                                           UInt32(channels),
                                           0,
                                           0};
  AudioConverterRef converter = nullptr;
  if (AudioConverterNew(&input, &output, &converter) != noErr || converter == nullptr)
  {
    // A failed call may still have produced a converter, which is disposed of here.
    if (converter != nullptr)
    {
      AudioConverterDispose(converter);
    }
    error = notStarted;
    return nullptr;
  }

  // Computed in 64 bits so that a large kbps cannot overflow: 128 kbps gives 128000 bit/s. Values
  // of 0 or below, or above the UInt32 maximum, are refused before the property is set.
  const int64_t bitRate = int64_t(kbps) * kBitsPerKilobit;
  const UInt32 bitRateValue = UInt32(bitRate);
  if (bitRate <= 0 || bitRate > int64_t(std::numeric_limits<UInt32>::max()) ||
      AudioConverterSetProperty(converter, kAudioConverterEncodeBitRate, sizeof bitRateValue,
                                &bitRateValue) != noErr)
  {
    AudioConverterDispose(converter);
    error = "The Mac's AAC encoder refused " + std::to_string(kbps) + " kbps.";
    return nullptr;
  }

  UInt32 maxPacket = 0;
  UInt32 size = sizeof maxPacket;
  if (AudioConverterGetProperty(converter, kAudioConverterPropertyMaximumOutputPacketSize, &size,
                                &maxPacket) != noErr ||
      maxPacket == 0)
  {
    // When the converter gives no size, the fallback is 1536 bytes per channel, so 3072 for
    // stereo.
    maxPacket = UInt32(kFallbackPacketBytesPerChannel * size_t(channels));
  }
  try
  {
    return std::make_unique<MacAacEncoder>(converter, channels, size_t(maxPacket));
  }
  catch (const std::bad_alloc&)
  {
    AudioConverterDispose(converter);
    error = notStarted;
    return nullptr;
  }
}

} // namespace orvane::srt
