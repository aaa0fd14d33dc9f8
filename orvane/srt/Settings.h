// The SRT sender's settings record: filled by the idle driver, compared and copied by the sender,
// kept by the muxer chain. A plain value; copy it freely between threads under the owner's lock.
#pragma once

#include <cstddef>
#include <string>

namespace orvane::srt
{

struct Settings
{
  static constexpr int kModeCaller = 0;
  static constexpr int kModeListener = 1;
  static constexpr int kCodecAac = 0;
  static constexpr int kCodecPcm = 1;
  static constexpr int kDefaultPort = 9000;
  static constexpr int kMinPort = 1;
  static constexpr int kMaxPort = 65535;
  static constexpr int kDefaultLatencyMs = 200;
  static constexpr int kMinLatencyMs = 20;
  static constexpr int kMaxLatencyMs = 8000;
  // The AAC bit rates (kbit/s) that a bitrate of 0 picks for one channel and for two.
  static constexpr int kAutoBitrateMono = 96;
  static constexpr int kAutoBitrateStereo = 192;
  static constexpr const char* kDefaultServiceName = "Orvane";
  // The longest stream id the SRT library takes, in bytes.
  static constexpr std::size_t kMaxStreamIdBytes = 512;

  int mode = kModeCaller;
  int codec = kCodecAac;
  std::string host;
  int port = kDefaultPort;
  int latency = kDefaultLatencyMs;
  std::string streamId;
  std::string passphrase;
  int bitrate = 0; // kbit/s; 0 picks by channel count
  std::string serviceName = kDefaultServiceName;

  // Every field but the service name, which only labels the stream and never forces a reconnect.
  bool operator==(const Settings& other) const
  {
    return mode == other.mode && codec == other.codec && host == other.host && port == other.port &&
           latency == other.latency && streamId == other.streamId &&
           passphrase == other.passphrase && bitrate == other.bitrate;
  }
};

} // namespace orvane::srt
