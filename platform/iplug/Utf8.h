// Where a UTF-8 text may be cut without splitting a character, for the framework and everything
// built on it. Texts are bytes that are expected, not checked, to be UTF-8. [any-thread]
#pragma once

#include <cstddef>
#include <string_view>

namespace iplug
{

// A byte that goes on a character begun before it (10xxxxxx).
constexpr bool isUtf8Continuation(char byte)
{
  constexpr unsigned char kMask = 0xC0;
  constexpr unsigned char kBits = 0x80;
  return (static_cast<unsigned char>(byte) & kMask) == kBits;
}

// The length of the longest start of `text` that holds at most `maxBytes` bytes and does not end
// inside a character: a cut that falls before a continuation byte moves back over it.
constexpr std::size_t utf8CutLength(std::string_view text, std::size_t maxBytes)
{
  if (text.size() <= maxBytes)
    return text.size();
  std::size_t n = maxBytes;
  while (n > 0 && isUtf8Continuation(text[n]))
    --n;
  return n;
}

// `text` cut to utf8CutLength(text, maxBytes) bytes.
constexpr std::string_view utf8Truncate(std::string_view text, std::size_t maxBytes)
{
  return text.substr(0, utf8CutLength(text, maxBytes));
}

// The start of the character before byte offset `pos` (0 at the start).
constexpr std::size_t utf8PreviousBoundary(std::string_view text, std::size_t pos)
{
  if (pos == 0)
    return 0;
  --pos;
  while (pos > 0 && isUtf8Continuation(text[pos]))
    --pos;
  return pos;
}

// The end of the character at byte offset `pos` (text.size() at the end).
constexpr std::size_t utf8NextBoundary(std::string_view text, std::size_t pos)
{
  if (pos >= text.size())
    return text.size();
  ++pos;
  while (pos < text.size() && isUtf8Continuation(text[pos]))
    ++pos;
  return pos;
}

// The number of characters: every byte that is not a continuation byte starts one.
constexpr std::size_t utf8CharacterCount(std::string_view text)
{
  std::size_t n = 0;
  for (char c : text)
    n += isUtf8Continuation(c) ? 0 : 1;
  return n;
}

// The length of the well-formed UTF-8 character at the start of `s`, or 0 when there is none
// (an empty text, a stray or missing continuation byte, an overlong form, a surrogate, or a code
// point beyond U+10FFFF).
constexpr std::size_t utf8CharacterLength(std::string_view s)
{
  if (s.empty())
    return 0;
  const auto at = [&](std::size_t i)
  {
    return static_cast<unsigned char>(s[i]);
  };
  const auto within = [&](std::size_t i, unsigned lo, unsigned hi)
  {
    return i < s.size() && at(i) >= lo && at(i) <= hi;
  };
  const unsigned lead = at(0);
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return within(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF)
  {
    const unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = lead == 0xED ? 0x9F : 0xBF;
    return within(1, lo, hi) && within(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4)
  {
    const unsigned lo = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;
    return within(1, lo, hi) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

} // namespace iplug
