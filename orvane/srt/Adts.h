// ADTS framing of AAC-LC packets for the transport stream: the 7-byte header without CRC that
// goes in front of every packet. Pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvane::srt
{

constexpr size_t kAdtsHeaderSize = 7;
using AdtsHeader = std::array<uint8_t, kAdtsHeaderSize>;

// The MPEG-4 sampling-frequency index of `sampleRate`, or -1 when the table has no such rate.
int adtsSampleRateIndex(int sampleRate);

// The header for one packet of `length` bytes; false (and `header` untouched) when the channel
// count is not 1 to 7, the rate has no index, or header plus packet exceed the 13-bit frame length.
bool makeAdtsHeader(int sampleRate, int channels, size_t length, AdtsHeader& header);

} // namespace orvane::srt
