// What an SRT host field holds, taken apart: the host and whatever port, latency, stream id and
// passphrase the text carries. Accepts a host, host:port, [IPv6]:port, [IPv6], a bare IPv6 address
// or an srt:// URL with the query keys streamid, passphrase and latency.
// Pure functions, [any-thread]. Texts are byte strings and may hold any byte, NUL and control
// bytes included (percent-decoding makes them): a caller that hands the host to a resolver must
// refuse such a host itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::stream
{

struct SrtAddress
{
  std::string host;
  std::optional<int> port;
  std::optional<int> latency;
  std::optional<std::string> streamId;
  std::optional<std::string> passphrase;

  bool operator==(const SrtAddress&) const = default;
};

// Never fails: a part that does not parse is absent from the result.
SrtAddress splitSrtAddress(std::string_view text);

namespace srt_address_detail
{

// `text` without leading and trailing white space.
std::string trimmed(std::string_view text);
// Every "%" with two hexadecimal digits becomes that byte; anything else is copied as it stands.
std::string percentDecoded(std::string_view text);

} // namespace srt_address_detail

} // namespace orvane::stream
