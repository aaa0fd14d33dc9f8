#include "orvane/panel/RedactPassphrase.h"

#include "orvane/stream/SrtAddress.h"

#include <cctype>

namespace stream_panel
{

namespace
{

constexpr std::string_view kPassphraseKey = "passphrase";

bool startsItem(char c)
{
  return c == '?' || c == '&';
}

bool isPassphraseKey(std::string_view key)
{
  std::string decoded = orvane::stream::srt_address_detail::percentDecoded(key);
  for (char& c : decoded)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return decoded == kPassphraseKey;
}

} // namespace

std::string redactPassphrase(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size())
  {
    out.push_back(text[i]);
    if (!startsItem(text[i++]))
      continue;
    const size_t keyEnd = text.find_first_of("=&?", i);
    if (keyEnd == std::string_view::npos || text[keyEnd] != '=' ||
        !isPassphraseKey(text.substr(i, keyEnd - i)))
      continue;
    size_t valueEnd = text.find('&', keyEnd + 1);
    if (valueEnd == std::string_view::npos)
      valueEnd = text.size();
    out.append(text.substr(i, keyEnd + 1 - i));
    if (valueEnd > keyEnd + 1)
      out.append(kHiddenPassphrase);
    i = valueEnd;
  }
  return out;
}

} // namespace stream_panel
