// The sample rates the host runs at, whether given with --rate or taken from a WAV file's own
// header. [any-thread]
#pragma once

#include <cstdint>

namespace orvane::host
{

constexpr uint32_t kMinSampleRate = 8000;
constexpr uint32_t kMaxSampleRate = 384000;

} // namespace orvane::host
