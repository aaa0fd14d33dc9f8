/*
 * Hides or removes SRT passphrases using the address parser's own helpers. Every query item these
 * helpers return is a view into the input text, so each function splices the original text by byte
 * offsets. redactPassphrase finds the first scheme in any case and redacts from there to the end.
 * withoutPassphrase rebuilds the query from the raw text of the items that are not the passphrase.
 */
#include "orvane/panel/RedactPassphrase.h"

#include "orvane/stream/SrtAddress.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace stream_panel
{

namespace
{

namespace detail = orvane::stream::srt_address_detail;

bool isPassphraseItem(const detail::QueryItem& item)
{
  return item.key && *item.key == detail::kPassphraseKey;
}

// Offset of `part`, a view into `text`, from the start of `text`.
size_t offsetIn(std::string_view text, std::string_view part)
{
  // This holds only when part points into text. The parser's views do, so the result is a byte
  // offset into text.
  return size_t(part.data() - text.data());
}

bool sameLetters(char a, char b)
{
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

} // namespace

std::string redactHostText(std::string_view hostText)
{
  const detail::AddressParts parts = detail::addressParts(hostText);
  if (!parts.query)
    return std::string(hostText);
  std::string out;
  out.reserve(hostText.size());
  size_t copied = 0;
  for (const detail::QueryItem& item : detail::queryItems(*parts.query))
  {
    // An empty value is left as it is, so an empty passphrase never turns into the dots.
    if (!isPassphraseItem(item) || item.value.empty())
      continue;
    const size_t value = offsetIn(hostText, item.value);
    // Copies the stretch from the end of the last replaced value up to this value; copied then
    // moves past the value.
    out.append(hostText.substr(copied, value - copied));
    out.append(kHiddenPassphrase);
    copied = value + item.value.size();
  }
  out.append(hostText.substr(copied));
  return out;
}

std::string redactPassphrase(std::string_view text)
{
  const auto scheme = std::search(text.begin(), text.end(), detail::kScheme.begin(),
                                  detail::kScheme.end(), sameLetters);
  // When no scheme is found, search returns end, so start is the text's length, the tail passed on
  // is empty, and the text comes back unchanged.
  const size_t start = size_t(scheme - text.begin());
  return std::string(text.substr(0, start)) + redactHostText(text.substr(start));
}

std::string withoutPassphrase(std::string_view hostText)
{
  const detail::AddressParts parts = detail::addressParts(hostText);
  if (!parts.query)
    return std::string(hostText);
  const std::vector<detail::QueryItem> items = detail::queryItems(*parts.query);
  if (std::none_of(items.begin(), items.end(), isPassphraseItem))
    return std::string(hostText);
  std::string query;
  bool first = true;
  for (const detail::QueryItem& item : items)
  {
    if (isPassphraseItem(item))
      continue;
    if (!first)
      query += '&';
    query.append(item.text);
    first = false;
  }
  // The "?" stands just before the query.
  const size_t mark = offsetIn(hostText, *parts.query) - 1;
  const size_t end = mark + 1 + parts.query->size();
  // If no item was kept, first is still true and cutting at mark drops the "?". Otherwise the "?"
  // stays and the rebuilt query follows it.
  std::string out(hostText.substr(0, first ? mark : mark + 1));
  out += query;
  out.append(hostText.substr(end));
  return out;
}

} // namespace stream_panel
