#include "orvane/stream/SrtAddress.h"

#include "orvane/srt/Settings.h"

#include <cctype>

namespace orvane::stream
{

namespace
{

// With nine digits at most, a value is at most 999 999 999, which fits in any long, so digitsValue
// cannot overflow.
constexpr size_t kMaxNumberDigits = 9;
constexpr long kMicrosPerMilli = 1000;
constexpr int kHexBase = 16;
constexpr int kHexLetterBase = 10;
constexpr long kDecimalBase = 10;

// A result of -1 tells percentDecoded that the "%" is not followed by two hex digits, so the "%"
// is copied as it stands.
int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + kHexLetterBase;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + kHexLetterBase;
  return -1;
}

// The cast through unsigned char keeps bytes above 0x7F out of tolower's undefined negative range.
char lowered(char c)
{
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string loweredText(std::string_view text)
{
  std::string out(text);
  for (char& c : out)
    c = lowered(c);
  return out;
}

// A decimal number of 1 to 9 digits (leading zeros allowed); nothing else.
std::optional<long> digitsValue(std::string_view text)
{
  if (text.empty() || text.size() > kMaxNumberDigits)
    return std::nullopt;
  long value = 0;
  for (const char c : text)
  {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * kDecimalBase + (c - '0');
  }
  return value;
}

std::optional<int> portValue(std::string_view text)
{
  const auto value = digitsValue(text);
  if (!value || *value < srt::Settings::kMinPort || *value > srt::Settings::kMaxPort)
    return std::nullopt;
  return static_cast<int>(*value);
}

// A host in brackets ends at the first "]", and it has a port only when ":" comes right after that
// "]". "[::1]:9000" gives "::1" and 9000. Without brackets, exactly one colon splits the text:
// "host:9000" gives "host" and 9000, while "::1" has more than one colon and is all host. "host:"
// or a port out of range leaves the port absent but keeps the host.
void splitHostAndPort(std::string_view address, SrtAddress& result)
{
  std::string_view hostText = address;
  std::string_view portText;
  bool hasPort = false;
  if (!address.empty() && address.front() == '[')
  {
    const size_t close = address.find(']');
    if (close != std::string_view::npos)
    {
      hostText = address.substr(1, close - 1);
      if (close + 1 < address.size() && address[close + 1] == ':')
      {
        portText = address.substr(close + 2);
        hasPort = true;
      }
    }
  }
  else
  {
    const size_t colon = address.find(':');
    if (colon != std::string_view::npos && address.find(':', colon + 1) == std::string_view::npos)
    {
      hostText = address.substr(0, colon);
      portText = address.substr(colon + 1);
      hasPort = true;
    }
  }
  // Only the host is decoded here; portValue sees the port text raw, so "%39" is not a port.
  result.host = srt_address_detail::percentDecoded(hostText);
  if (hasPort)
    result.port = portValue(portText);
}

// An item without "=" has no key and is skipped. Keys arrive lower-cased, so "StreamID" matches. A
// repeated key overwrites, so the last one wins. The value is decoded before digitsValue, so a
// latency of "%31%30" reads as 10.
void readQueryItem(const srt_address_detail::QueryItem& item, SrtAddress& result)
{
  if (!item.key)
    return;
  const std::string& key = *item.key;
  std::string value = srt_address_detail::percentDecoded(item.value);
  if (key == "streamid")
  {
    result.streamId = std::move(value);
  }
  else if (key == srt_address_detail::kPassphraseKey)
  {
    result.passphrase = std::move(value);
  }
  else if (key == "latency")
  {
    // Values above the largest latency in milliseconds are microseconds, brought to the nearest
    // millisecond (halves up).
    if (const auto v = digitsValue(value))
      result.latency = static_cast<int>(
          *v <= srt::Settings::kMaxLatencyMs ? *v : (*v + kMicrosPerMilli / 2) / kMicrosPerMilli);
  }
}

bool isSpace(char c)
{
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// An empty or all-space text gives an empty view. The result is a view into `text`, not a copy.
std::string_view trimmedView(std::string_view text)
{
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isSpace(text[begin]))
    ++begin;
  while (end > begin && isSpace(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

} // namespace

namespace srt_address_detail
{

std::string trimmed(std::string_view text)
{
  return std::string(trimmedView(text));
}

std::string percentDecoded(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  // Decoded bytes are never scanned again: "%2541" becomes "%41", not "A". A "%" near the end
  // without two hex digits after it, such as "%4", is copied as it stands.
  for (size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] == '%' && i + 2 < text.size())
    {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0)
      {
        out.push_back(static_cast<char>(high * kHexBase + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

AddressParts addressParts(std::string_view text)
{
  AddressParts parts;
  std::string_view address = trimmedView(text);
  if (address.size() >= kScheme.size() && loweredText(address.substr(0, kScheme.size())) == kScheme)
  {
    address.remove_prefix(kScheme.size());
    if (const size_t mark = address.find('?'); mark != std::string_view::npos)
    {
      parts.query = address.substr(mark + 1);
      address = address.substr(0, mark);
    }
    if (const size_t slash = address.find('/'); slash != std::string_view::npos)
      address = address.substr(0, slash);
  }
  parts.address = address;
  return parts;
}

// The result always has at least one item. An empty query gives one empty item with no key, and
// "a=1&&b" gives three items, of which only the first has a key.
std::vector<QueryItem> queryItems(std::string_view query)
{
  std::vector<QueryItem> items;
  while (true)
  {
    const size_t amp = query.find('&');
    QueryItem& item = items.emplace_back();
    item.text = query.substr(0, amp);
    if (const size_t equals = item.text.find('='); equals != std::string_view::npos)
    {
      item.key = loweredText(percentDecoded(item.text.substr(0, equals)));
      item.value = item.text.substr(equals + 1);
    }
    if (amp == std::string_view::npos)
      break;
    query.remove_prefix(amp + 1);
  }
  return items;
}

} // namespace srt_address_detail

SrtAddress splitSrtAddress(std::string_view text)
{
  const srt_address_detail::AddressParts parts = srt_address_detail::addressParts(text);
  SrtAddress result;
  splitHostAndPort(parts.address, result);
  if (parts.query)
    for (const srt_address_detail::QueryItem& item : srt_address_detail::queryItems(*parts.query))
      readQueryItem(item, result);
  return result;
}

std::string joinHostPort(std::string_view host, int port)
{
  // Only an IPv6 address holds a colon; one already in brackets keeps them.
  const bool bracket = host.find(':') != std::string_view::npos && !host.starts_with('[');
  std::string text;
  if (bracket)
    text += '[';
  text += host;
  if (bracket)
    text += ']';
  return text + ":" + std::to_string(port);
}

} // namespace orvane::stream
