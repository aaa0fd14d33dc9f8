// Where the muxer chain's 1316-byte messages go: the SRT socket in the sender, a file or a buffer
// elsewhere. Called on the SRT sender thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::srt
{

class MessageSink
{
public:
  virtual ~MessageSink() = default;

  // [sender-thread] Sends one whole message; false when it was refused or failed (it is lost).
  virtual bool send(const uint8_t* data, std::size_t length) = 0;
};

} // namespace orvane::srt
