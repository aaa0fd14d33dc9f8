// Fuzzes the SRT host field's parser with any bytes: it never fails, what it returns keeps the
// ranges it promises, and the fields it found, written back as an srt:// address, parse again to
// the same fields.
#include "orvane/stream/SrtAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

constexpr int kMaxPort = 65535;
constexpr int kMaxLatencyMs = 1000000; // nine digits of microseconds
constexpr int kLargestMillisecondLatency = 8000;
constexpr int kMicrosPerMilli = 1000;

// Every byte as %XX: the text then holds none of the characters that separate an address's parts.
std::string percentEncoded(std::string_view text)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text)
  {
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

// The address as an srt:// URL. A latency above what reads as milliseconds goes as microseconds,
// half a millisecond short so that it also checks the rounding (halves up).
std::string formatted(const orvane::stream::SrtAddress& address)
{
  std::string text = "srt://" + percentEncoded(address.host);
  if (address.port)
    text += ":" + std::to_string(*address.port);
  std::string query;
  const auto add = [&query](const std::string& item)
  {
    query += (query.empty() ? "?" : "&") + item;
  };
  if (address.streamId)
    add("streamid=" + percentEncoded(*address.streamId));
  if (address.passphrase)
    add("PassPhrase=" + percentEncoded(*address.passphrase));
  if (address.latency)
    add("latency=" +
        std::to_string(*address.latency <= kLargestMillisecondLatency
                           ? *address.latency
                           : *address.latency * kMicrosPerMilli - kMicrosPerMilli / 2));
  return text + query;
}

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
  if (orvane::stream::splitSrtAddress(formatted(address)) != address)
    std::abort();
  return 0;
}
