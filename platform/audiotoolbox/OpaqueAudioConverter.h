// The converter behind an AudioConverterRef: libavcodec's native AAC encoder with one reusable
// planar input frame and one reusable packet. Internal to this layer; callers use
// AudioConverter.h. One thread at a time.
#pragma once

#include "platform/audiotoolbox/AudioConverter.h"

#include <memory>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

struct OpaqueAudioConverter
{
  static constexpr int kFramesPerPacket = 1024;
  static constexpr UInt32 kMaxPacketBytesPerChannel = 6144 / 8;
  static constexpr UInt32 kMinBitRatePerChannel = 8000;
  static constexpr UInt32 kMaxBitsPerSample = 6144 / kFramesPerPacket;

  // A converter for the two formats, or kAudioConverterErr_FormatNotSupported (out stays null).
  static OSStatus create(const AudioStreamBasicDescription& input,
                         const AudioStreamBasicDescription& output,
                         std::unique_ptr<OpaqueAudioConverter>& out);
  ~OpaqueAudioConverter();

  OSStatus setBitRate(UInt32 bitsPerSecond);
  UInt32 maximumPacketSize() const { return kMaxPacketBytesPerChannel * UInt32(mChannels); }
  // The bit rates setBitRate accepts for this rate and channel count.
  UInt32 minBitRate() const { return kMinBitRatePerChannel * UInt32(mChannels); }
  UInt32 maxBitRate() const { return kMaxBitsPerSample * UInt32(mSampleRate * mChannels); }

  OSStatus fill(AudioConverterComplexInputDataProc proc, void* userData, UInt32* ioPackets,
                AudioBufferList* output, AudioStreamPacketDescription* description);

private:
  OpaqueAudioConverter(int sampleRate, int channels);
  OSStatus open(int64_t bitsPerSecond);
  void close();
  OSStatus pull(AudioConverterComplexInputDataProc proc, void* userData, UInt32& frames);
  OSStatus deliver(AudioBuffer& buffer, UInt32 capacity, AudioStreamPacketDescription* description);

  int mSampleRate;
  int mChannels;
  AVCodecContext* mContext = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  int mFill = 0; // frames collected in mFrame
  int64_t mNextPts = 0;
};
