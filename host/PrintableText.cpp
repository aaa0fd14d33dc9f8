/*
 * Writes each byte of a text as itself when it is printable ASCII, or else as a backslash, x and
 * two lowercase hex digits.
 */
#include "host/PrintableText.h"

namespace orvane::host
{

namespace
{
constexpr unsigned char kFirstPrintable = 0x20; // space
constexpr unsigned char kLastPrintable = 0x7E;  // tilde
constexpr const char* kHexDigits = "0123456789abcdef";
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0xF;
} // namespace

std::string printableText(std::string_view text)
{
  std::string out;
  // This reserves only the input's size; each escaped byte takes four characters, so the string
  // can still grow.
  out.reserve(text.size());
  for (const char c : text)
  {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= kFirstPrintable && byte <= kLastPrintable)
    {
      out += c;
      continue;
    }
    out += "\\x";
    // High nibble, then low. For example, byte 0x1B gives '1' and 'b', so it is written as \x1b.
    out += kHexDigits[byte >> kNibbleBits];
    out += kHexDigits[byte & kNibbleMask];
  }
  return out;
}

} // namespace orvane::host
