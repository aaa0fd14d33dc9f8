// The audio converter calls of the AAC encoder: interleaved 32-bit float PCM in, raw AAC-LC packets
// of 1024 frames out, backed by libavcodec's native AAC encoder. A converter may be used from any
// thread, by one thread at a time; its input procedure runs on the calling thread, inside the fill
// call. Nothing here allocates once the converter and its bit rate are set up, except what
// libavcodec itself does inside its encode call.
#pragma once

#include <cstdint>

using OSStatus = int32_t;
using UInt32 = uint32_t;
using SInt64 = int64_t;
using Float64 = double;
using AudioFormatID = UInt32;
using AudioFormatFlags = UInt32;
using AudioConverterPropertyID = UInt32;

// A four-character code, first character in the most significant byte.
constexpr UInt32 fourCharCode(const char (&code)[5])
{
  return (UInt32(uint8_t(code[0])) << 24) | (UInt32(uint8_t(code[1])) << 16) |
         (UInt32(uint8_t(code[2])) << 8) | UInt32(uint8_t(code[3]));
}

// Format ids and flags.
constexpr AudioFormatID kAudioFormatLinearPCM = fourCharCode("lpcm");
constexpr AudioFormatID kAudioFormatMPEG4AAC = fourCharCode("aac ");
constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1u << 0;
constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 1u << 3;
constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 1u << 5;
// For 'aac ', the format flags carry the MPEG-4 audio object type.
constexpr AudioFormatFlags kMPEG4Object_AAC_LC = 2;

// Properties: the encode bit rate in bits per second, and the largest packet the converter can
// produce in bytes; both 32-bit unsigned values.
constexpr AudioConverterPropertyID kAudioConverterEncodeBitRate = fourCharCode("brat");
constexpr AudioConverterPropertyID kAudioConverterPropertyMaximumOutputPacketSize =
    fourCharCode("xops");

// Status values.
constexpr OSStatus noErr = 0;
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioConverterErr_FormatNotSupported = OSStatus(fourCharCode("fmt?"));
constexpr OSStatus kAudioConverterErr_UnspecifiedError = OSStatus(fourCharCode("what"));
constexpr OSStatus kAudioConverterErr_PropertyNotSupported = OSStatus(fourCharCode("prop"));
constexpr OSStatus kAudioConverterErr_BadPropertySizeError = OSStatus(fourCharCode("!siz"));
constexpr OSStatus kAudioConverterErr_InvalidInputSize = OSStatus(fourCharCode("insz"));
constexpr OSStatus kAudioConverterErr_InvalidOutputSize = OSStatus(fourCharCode("otsz"));

struct AudioStreamBasicDescription
{
  Float64 mSampleRate;
  AudioFormatID mFormatID;
  AudioFormatFlags mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};

struct AudioBuffer
{
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
};

struct AudioBufferList
{
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};

struct AudioStreamPacketDescription
{
  SInt64 mStartOffset;
  UInt32 mVariableFramesInPacket;
  UInt32 mDataByteSize;
};

struct OpaqueAudioConverter;
using AudioConverterRef = OpaqueAudioConverter*;

// The input procedure: asked for up to *ioNumberDataPackets frames, it points ioData's one buffer
// at them and sets the count it gives (0 with a non-zero status when it has none for now). The
// data stays untouched until the procedure is called again or the fill call returns.
using AudioConverterComplexInputDataProc = OSStatus (*)(
    AudioConverterRef inAudioConverter, UInt32* ioNumberDataPackets, AudioBufferList* ioData,
    AudioStreamPacketDescription** outDataPacketDescription, void* inUserData);

// Accepted formats: input 'lpcm', packed interleaved 32-bit float, 1 frame per packet; output
// 'aac ' with the AAC-LC object type and 1024 (or 0) frames per packet; both at the same sample
// rate, one of the AAC rates 7350 to 96000 Hz, and the same channel count, 1 to 6 (the AAC
// channel configurations without a program configuration element). Anything else
// is kAudioConverterErr_FormatNotSupported. The bit rate starts at the encoder's own default.
OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter);

OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter);

// kAudioConverterEncodeBitRate is refused with kAudio_ParamError outside 8000 x channels to
// 6 x sample rate x channels bits per second: below it AAC-LC does not hold a usable signal, above
// it a packet would outgrow the 6144 bits per channel that an AAC-LC decoder buffers. An accepted
// rate restarts the encoder (frames held inside are dropped).
OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID, UInt32 inPropertyDataSize,
                                   const void* inPropertyData);

// kAudioConverterPropertyMaximumOutputPacketSize: 768 x channels bytes (6144 bits per channel).
OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID,
                                   UInt32* ioPropertyDataSize, void* outPropertyData);

// Makes at most one packet: returns it (count 1) as soon as the encoder yields one, pulling input
// through inInputDataProc only while it has none. Returns with no packet (count 0) when the
// procedure gives 0 frames, passing its status on. A packet larger than the output buffer is
// dropped with kAudioConverterErr_InvalidOutputSize; input the procedure describes wrongly (more
// frames than asked, another channel count, too few bytes) gives
// kAudioConverterErr_InvalidInputSize. Non-finite samples are encoded as silence.
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData,
                                         UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription);
