// ADTS framing of AAC-LC packets for the transport stream: the 7-byte header without CRC that
// goes in front of every packet. Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::srt
{

constexpr size_t kAdtsHeaderSize = 7;
using AdtsHeader = std::array<uint8_t, kAdtsHeaderSize>;

// The MPEG-4 sampling-frequency index of `sampleRate`, or -1 when the table has no such rate.
int adtsSampleRateIndex(int sampleRate);

// The header for one packet of `length` bytes; false (and `header` untouched) when the channel
// count is not 1 to 7, the rate has no index, or header plus packet exceed the 13-bit frame length.
bool makeAdtsHeader(int sampleRate, int channels, size_t length, AdtsHeader& header);

// The packet sink's framing step: replaces `frame` with header plus packet. `frame` keeps its
// capacity, so a buffer that held a frame this size before takes the next without allocating.
// False, with `frame` untouched, when makeAdtsHeader refuses the packet.
bool makeAdtsFrame(int sampleRate, int channels, const uint8_t* packet, size_t length,
                   std::vector<uint8_t>& frame);

} // namespace orvane::srt
