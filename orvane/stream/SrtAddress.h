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
#include <vector>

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

// A host and a port as one text, the way an address is written: "host:port", an IPv6 address
// in brackets ("[::1]:9000") so that its own colons do not run into the port's.
std::string joinHostPort(std::string_view host, int port);

namespace srt_address_detail
{

// `text` without leading and trailing white space.
std::string trimmed(std::string_view text);
// Every "%" with two hexadecimal digits becomes that byte; anything else is copied as it stands.
std::string percentDecoded(std::string_view text);

// What starts a host text that is a whole address (in any case).
inline constexpr std::string_view kScheme = "srt://";

// A host text cut as the parser cuts it, in views into that text. Only an srt:// URL has a query:
// everything after its first "?" up to the trimmed end, absent without a "?".
struct AddressParts
{
  std::string_view address; // host and port, without scheme, path or query
  std::optional<std::string_view> query;
};
AddressParts addressParts(std::string_view text);

// One item of a query (the bytes between two "&"), as a view into it. An item with a "=" has a
// key, percent-decoded and lower-cased as the parser compares keys, and a value: the bytes after
// the first "=", not yet decoded. Anyone who reads or rewrites a query goes through these, so
// that every reader agrees on where an item starts and ends.
struct QueryItem
{
  std::string_view text;
  std::optional<std::string> key;
  std::string_view value;
};
// The key of the item that carries the passphrase.
inline constexpr std::string_view kPassphraseKey = "passphrase";
// The query split at every "&", empty items included, in order.
std::vector<QueryItem> queryItems(std::string_view query);

} // namespace srt_address_detail

} // namespace orvane::stream
