// The AAC-LC encoder the SRT sender streams with: interleaved float frames in, raw AAC-LC packets
// of 1024 frames out. Made and used only on the SRT sender thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvane::srt
{

class AacEncoder
{
public:
  static constexpr int kFramesPerPacket = 1024;

  // Called once per AAC packet with its bytes and byte count; valid only during the call.
  using PacketSink = std::function<void(const uint8_t* packet, size_t length)>;

  // [sender-thread] A new encoder, or null with `error` set to the text the sender shows.
  static std::unique_ptr<AacEncoder> create(int sampleRate, int channels, int kbps,
                                            std::string& error);

  virtual ~AacEncoder() = default;

  // [sender-thread] Appends `frames` frames of interleaved samples and hands every whole
  // 1024-frame packet to `sink`; fewer than 1024 frames wait for the next call.
  virtual void encode(const float* samples, int frames, const PacketSink& sink) = 0;
};

} // namespace orvane::srt
