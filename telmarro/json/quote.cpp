#include "telmarro/json/quote.h"

namespace telmarro::json
{

namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0x0F;
} // namespace

std::string quote(std::string_view text)
{
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text)
  {
    const auto byte = static_cast<unsigned char>(c);
    switch (c)
    {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (byte < kFirstPrintable)
      {
        out += "\\u00";
        out.push_back(kHexDigits[byte >> kNibbleBits]);
        out.push_back(kHexDigits[byte & kNibbleMask]);
      }
      else
      {
        out.push_back(c);
      }
    }
  }
  out.push_back('"');
  return out;
}

} // namespace telmarro::json
