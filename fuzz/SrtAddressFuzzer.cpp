// Fuzzes the SRT host field's parser with any bytes: it never fails, and what it returns keeps
// the ranges it promises.
#include "orvane/stream/SrtAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{

constexpr int kMaxPort = 65535;
constexpr int kMaxLatencyMs = 1000000; // nine digits of microseconds

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const orvane::stream::SrtAddress address = orvane::stream::splitSrtAddress(text);
  if (address.port && (*address.port < 1 || *address.port > kMaxPort))
    std::abort();
  if (address.latency && (*address.latency < 0 || *address.latency > kMaxLatencyMs))
    std::abort();
  if (address.host.size() > size)
    std::abort();
  namespace detail = orvane::stream::srt_address_detail;
  if (detail::percentDecoded(text).size() > size || detail::trimmed(text).size() > size)
    std::abort();
  return 0;
}
