/*
 * Implements the converter entry points. Each one checks its pointers for null, refuses any
 * property but the single one it supports, and then hands the work to the matching
 * OpaqueAudioConverter method: creating it, setting the bit rate, reading the largest packet size,
 * or filling a buffer.
 */
#include "platform/audiotoolbox/AudioConverter.h"

#include "platform/audiotoolbox/OpaqueAudioConverter.h"

#include <cstring>
#include <memory>

OSStatus AudioConverterNew(const AudioStreamBasicDescription* inSourceFormat,
                           const AudioStreamBasicDescription* inDestinationFormat,
                           AudioConverterRef* outAudioConverter)
{
  if (inSourceFormat == nullptr || inDestinationFormat == nullptr || outAudioConverter == nullptr)
  {
    return kAudio_ParamError;
  }
  *outAudioConverter = nullptr;
  std::unique_ptr<OpaqueAudioConverter> converter;
  // The caller owns whatever create leaves in `converter` once it is released below, together with
  // create's status. It is freed with AudioConverterDispose.
  const OSStatus status =
      OpaqueAudioConverter::create(*inSourceFormat, *inDestinationFormat, converter);
  *outAudioConverter = converter.release();
  return status;
}

OSStatus AudioConverterDispose(AudioConverterRef inAudioConverter)
{
  if (inAudioConverter == nullptr)
  {
    return kAudio_ParamError;
  }
  // This delete matches the release in AudioConverterNew, so the handle must not be used after
  // this call.
  delete inAudioConverter;
  return noErr;
}

OSStatus AudioConverterSetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID, UInt32 inPropertyDataSize,
                                   const void* inPropertyData)
{
  if (inAudioConverter == nullptr || inPropertyData == nullptr)
  {
    return kAudio_ParamError;
  }
  if (inPropertyID != kAudioConverterEncodeBitRate)
  {
    return kAudioConverterErr_PropertyNotSupported;
  }
  UInt32 bitRate = 0;
  // Set needs exactly four bytes, while Get only needs at least four.
  if (inPropertyDataSize != sizeof bitRate)
  {
    return kAudioConverterErr_BadPropertySizeError;
  }
  // memcpy reads the bit rate without assuming that inPropertyData is aligned for a UInt32.
  std::memcpy(&bitRate, inPropertyData, sizeof bitRate);
  return inAudioConverter->setBitRate(bitRate);
}

OSStatus AudioConverterGetProperty(AudioConverterRef inAudioConverter,
                                   AudioConverterPropertyID inPropertyID,
                                   UInt32* ioPropertyDataSize, void* outPropertyData)
{
  if (inAudioConverter == nullptr || ioPropertyDataSize == nullptr || outPropertyData == nullptr)
  {
    return kAudio_ParamError;
  }
  if (inPropertyID != kAudioConverterPropertyMaximumOutputPacketSize)
  {
    return kAudioConverterErr_PropertyNotSupported;
  }
  const UInt32 size = inAudioConverter->maximumPacketSize();
  // A larger buffer is accepted: four bytes are written and *ioPropertyDataSize is lowered to four
  // to report it.
  if (*ioPropertyDataSize < sizeof size)
  {
    return kAudioConverterErr_BadPropertySizeError;
  }
  std::memcpy(outPropertyData, &size, sizeof size);
  *ioPropertyDataSize = sizeof size;
  return noErr;
}

OSStatus AudioConverterFillComplexBuffer(AudioConverterRef inAudioConverter,
                                         AudioConverterComplexInputDataProc inInputDataProc,
                                         void* inInputDataProcUserData,
                                         UInt32* ioOutputDataPacketSize,
                                         AudioBufferList* outOutputData,
                                         AudioStreamPacketDescription* outPacketDescription)
{
  if (inAudioConverter == nullptr)
  {
    return kAudio_ParamError;
  }
  // Only the converter is checked here; the remaining arguments go to fill as they were given.
  return inAudioConverter->fill(inInputDataProc, inInputDataProcUserData, ioOutputDataPacketSize,
                                outOutputData, outPacketDescription);
}
