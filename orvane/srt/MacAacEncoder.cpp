/*
 * Buffers interleaved float frames and feeds them to the system audio converter one packet's worth
 * at a time, handing each encoded packet to the sink. encode appends input to pending, then
 * repeatedly runs the converter's fill call, which pulls frames through supply. supply clamps the
 * frames into the fixed staging buffer and advances consumed and offerLeft. Consumed frames are
 * erased from pending only after the loop, so the read pointer supply computes into pending stays
 * valid while filling.
 */
#include "orvane/srt/MacAacEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane::srt
{

namespace
{

// Our input procedure's "no more input for now": ends a fill call without being an error.
constexpr OSStatus kNoInputYet = OSStatus(fourCharCode("none"));

// The converter gets finite samples within full scale only: far beyond it, a mix of huge and tiny
// samples can keep an encoder searching for a quantisation for minutes, and the sender with it.
float fullScale(float v)
{
  return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

} // namespace

MacAacEncoder::MacAacEncoder(AudioConverterRef converter, int channels, size_t maxPacketBytes)
    : converter(converter)
    , channels(channels)
    , packet(maxPacketBytes, 0)
{
  pending.reserve(size_t(kPendingFrames) * size_t(channels));
}

MacAacEncoder::~MacAacEncoder()
{
  AudioConverterDispose(converter);
}

int MacAacEncoder::unconsumedFrames() const
{
  // pending holds interleaved samples, so its size divided by channels gives frames; those before
  // consumed have already been handed to the converter.
  return int(pending.size() / size_t(channels)) - consumed;
}

void MacAacEncoder::encode(const float* samples, int frames, const PacketSink& sink)
{
  if (samples != nullptr && frames > 0)
  {
    pending.insert(pending.end(), samples, samples + size_t(frames) * size_t(channels));
  }
  // Only whole packets of kFramesPerPacket frames are encoded; a remainder stays in pending for
  // the next call.
  while (unconsumedFrames() >= kFramesPerPacket)
  {
    AudioBufferList output{};
    output.mNumberBuffers = 1;
    output.mBuffers[0] = AudioBuffer{UInt32(channels), UInt32(packet.size()), packet.data()};
    AudioStreamPacketDescription description{};
    UInt32 packets = 1;
    // Caps what supply may hand over during this fill call to one packet's frames, so each pass
    // consumes at most kFramesPerPacket.
    offerLeft = kFramesPerPacket;
    const OSStatus status = AudioConverterFillComplexBuffer(converter, &MacAacEncoder::supply, this,
                                                            &packets, &output, &description);
    // kNoInputYet only means supply ran dry; any other error drops all buffered input and leaves
    // the encoder empty.
    if (status != noErr && status != kNoInputYet)
    {
      pending.clear();
      consumed = 0;
      return;
    }
    if (packets > 0 && output.mBuffers[0].mDataByteSize > 0)
    {
      sink(packet.data(), output.mBuffers[0].mDataByteSize);
    }
  }
  if (consumed > 0)
  {
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(consumed) * channels);
    consumed = 0;
  }
}

OSStatus MacAacEncoder::supply(AudioConverterRef, UInt32* ioPackets, AudioBufferList* data,
                               AudioStreamPacketDescription** descriptions, void* userData)
{
  auto& self = *static_cast<MacAacEncoder*>(userData);
  if (descriptions != nullptr)
  {
    *descriptions = nullptr;
  }
  // Staging holds kStagingBytes, so with two channels one supply call fits 8192 / (4 x 2) = 1024
  // frames.
  const int stagingFrames = int(kStagingBytes / (sizeof(float) * size_t(self.channels)));
  const int n = std::min({int(std::min<UInt32>(*ioPackets, UInt32(kFramesPerPacket))),
                          self.offerLeft, self.unconsumedFrames(), stagingFrames});
  if (n <= 0)
  {
    *ioPackets = 0;
    return kNoInputYet;
  }
  const size_t count = size_t(n) * size_t(self.channels);
  const float* from = self.pending.data() + size_t(self.consumed) * self.channels;
  for (size_t i = 0; i < count; ++i)
  {
    const float v = fullScale(from[i]);
    std::memcpy(self.staging.data() + i * sizeof(float), &v, sizeof v);
  }
  data->mNumberBuffers = 1;
  data->mBuffers[0] =
      AudioBuffer{UInt32(self.channels), UInt32(count * sizeof(float)), self.staging.data()};
  *ioPackets = UInt32(n);
  self.consumed += n;
  self.offerLeft -= n;
  return noErr;
}

} // namespace orvane::srt
