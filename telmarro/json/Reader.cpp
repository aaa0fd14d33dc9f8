/*
 * Parses JSON by recursive descent over the text, with one shared position, pos. document parses
 * one value at level 0 and then accepts only whitespace up to the end. parse picks string, array,
 * object, a literal or a number from the first non-space byte, and array and object call parse
 * again one level deeper, which is where the nesting limit applies. Each routine advances pos past
 * what it accepts and returns false at the first byte it cannot take; that false travels up, so
 * document returns nothing.
 */
#include "telmarro/json/Reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

namespace telmarro::json::detail
{

namespace
{

constexpr unsigned kHighSurrogateFirst = 0xD800;
constexpr unsigned kLowSurrogateFirst = 0xDC00;
constexpr unsigned kLowSurrogateLast = 0xDFFF;
constexpr unsigned kSupplementaryBase = 0x10000;
constexpr unsigned kSurrogateShift = 10;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned kHexRadix = 16;
constexpr int kHexDigitCount = 4;
constexpr unsigned kDecimalLetterOffset = 10;

constexpr unsigned kOneByteLimit = 0x80;
constexpr unsigned kTwoByteLimit = 0x800;
constexpr unsigned kThreeByteLimit = 0x10000;
constexpr unsigned kSixBits = 6;
constexpr unsigned kSixBitMask = 0x3F;
constexpr unsigned kContinuation = 0x80;
constexpr unsigned kTwoBytePrefix = 0xC0;
constexpr unsigned kThreeBytePrefix = 0xE0;
constexpr unsigned kFourBytePrefix = 0xF0;

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of a validated number whose magnitude lies outside what a double holds: the decimal
// exponent of its first significant digit tells an overflow (infinity) from an underflow (zero).
double outOfRange(std::string_view text)
{
  const bool negative = text.front() == '-';
  std::size_t i = negative ? 1 : 0;
  const std::size_t integerStart = i;
  while (i < text.size() && isDigit(text[i]))
    ++i;
  std::int64_t leading = 0;
  // With a nonzero first digit, the decimal exponent is the count of integer digits less one. For
  // "-123e-500" that gives 2, then 2 - 500 = -498, so the result is -0.0.
  if (text[integerStart] != '0')
  {
    leading = static_cast<std::int64_t>(i - integerStart) - 1;
  }
  else
  {
    // A leading zero puts the first significant digit after the point. "0.0001e-400" has three
    // zeros there, giving -4, then -404 and 0.0.
    std::size_t zeros = 0;
    if (i < text.size() && text[i] == '.')
    {
      while (i + 1 + zeros < text.size() && text[i + 1 + zeros] == '0')
        ++zeros;
    }
    leading = -static_cast<std::int64_t>(zeros) - 1;
  }
  const std::size_t e = text.find_first_of("eE");
  if (e != std::string_view::npos)
  {
    std::size_t j = e + 1;
    const bool negativeExponent = text[j] == '-';
    if (text[j] == '+' || text[j] == '-')
      ++j;
    // Clamping at a sixteenth of the int64 maximum keeps exponent * 10 + digit from overflowing on
    // a very long exponent, while staying far beyond any double's range.
    constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max() / 16;
    constexpr std::int64_t kRadix = 10;
    std::int64_t exponent = 0;
    for (; j < text.size(); ++j)
      exponent = std::min<std::int64_t>(kSaturated, exponent * kRadix + (text[j] - '0'));
    leading += negativeExponent ? -exponent : exponent;
  }
  const double magnitude = leading >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

} // namespace

std::optional<Value> Reader::document()
{
  Value value;
  if (!parse(value, 0))
    return std::nullopt;
  skipSpace();
  // Only whitespace may follow the value, so "1 2" gives nothing.
  if (!atEnd())
    return std::nullopt;
  return value;
}

void Reader::skipSpace()
{
  while (!atEnd() && isSpace(peek()))
    ++pos;
}

bool Reader::literal(const char* word)
{
  for (; *word != '\0'; ++word)
  {
    if (atEnd() || peek() != *word)
      return false;
    ++pos;
  }
  return true;
}

bool Reader::parse(Value& out, int depth)
{
  // Depth grows by one for each array or object entered, so in nine nested arrays around a 1, the
  // 1 sits at level 9 and fails.
  if (depth > kMaxDepth)
    return false;
  skipSpace();
  if (atEnd())
    return false;
  switch (peek())
  {
  case '"':
    out.kind = Value::kString;
    return string(out.text);
  case '[':
    out.kind = Value::kArray;
    return array(out, depth);
  case '{':
    out.kind = Value::kObject;
    return object(out, depth);
  case 't':
    out.kind = Value::kBoolean;
    out.boolean = true;
    return literal("true");
  case 'f':
    out.kind = Value::kBoolean;
    return literal("false");
  // Every caller here passes a freshly made Value, so null keeps the kNull kind it starts with.
  case 'n':
    return literal("null");
  // number rejects every first byte except '-' and a digit, so a stray '+' or letter fails here.
  default:
    return number(out);
  }
}

bool Reader::array(Value& out, int depth)
{
  ++pos;
  skipSpace();
  // The empty array is handled apart. Otherwise a ']' right after a ',' reaches parse as a value
  // and fails, so "[1,]" is rejected.
  if (!atEnd() && peek() == ']')
  {
    ++pos;
    return true;
  }
  for (;;)
  {
    Value item;
    if (!parse(item, depth + 1))
      return false;
    out.items.push_back(std::move(item));
    skipSpace();
    if (atEnd())
      return false;
    const char next = (*source)[pos++];
    if (next == ']')
      return true;
    if (next != ',')
      return false;
  }
}

bool Reader::object(Value& out, int depth)
{
  ++pos;
  skipSpace();
  if (!atEnd() && peek() == '}')
  {
    ++pos;
    return true;
  }
  for (;;)
  {
    // Keys must be quoted strings, and string fails on anything else; this also rejects a trailing
    // comma, as in {"a":1,}.
    skipSpace();
    std::string key;
    if (!string(key))
      return false;
    skipSpace();
    if (atEnd() || peek() != ':')
      return false;
    ++pos;
    Value member;
    if (!parse(member, depth + 1))
      return false;
    // Members keep text order and every duplicate key is kept; Value::member then finds only the
    // first.
    out.members.emplace_back(std::move(key), std::move(member));
    skipSpace();
    if (atEnd())
      return false;
    const char next = (*source)[pos++];
    if (next == '}')
      return true;
    if (next != ',')
      return false;
  }
}

bool Reader::digits()
{
  if (atEnd() || !isDigit(peek()))
    return false;
  while (!atEnd() && isDigit(peek()))
    ++pos;
  return true;
}

bool Reader::number(Value& out)
{
  const std::size_t start = pos;
  if (peek() == '-')
  {
    ++pos;
    if (atEnd())
      return false;
  }
  if (!isDigit(peek()))
    return false;
  // A leading zero takes no further digits, so in "01" only "0" is read and the leftover "1" fails
  // the caller.
  if (peek() == '0')
    ++pos;
  else
    digits();
  if (!atEnd() && peek() == '.')
  {
    ++pos;
    if (!digits())
      return false;
  }
  if (!atEnd() && (peek() == 'e' || peek() == 'E'))
  {
    ++pos;
    if (!atEnd() && (peek() == '+' || peek() == '-'))
      ++pos;
    if (!digits())
      return false;
  }
  out.kind = Value::kNumber;
  const std::string_view text(source->data() + start, pos - start);
  // from_chars reads the validated text the same way whatever the process's locale is.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out.number);
  // A number such as 1e400 fits the grammar but not a double, so outOfRange gives infinity or zero
  // instead of failing.
  if (error == std::errc::result_out_of_range)
    out.number = outOfRange(text);
  else if (error != std::errc() || end != text.data() + text.size())
    return false;
  return true;
}

bool Reader::hex4(unsigned& out)
{
  // pos is at most the size at every call, so the subtraction cannot wrap; fewer than four bytes
  // left fails before any is read.
  if (source->size() - pos < kHexDigitCount)
    return false;
  unsigned value = 0;
  for (int i = 0; i < kHexDigitCount; ++i)
  {
    const char c = (*source)[pos];
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a') + kDecimalLetterOffset;
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A') + kDecimalLetterOffset;
    else
      return false;
    // For example, "00e9" accumulates to 0xE9.
    value = value * kHexRadix + digit;
    ++pos;
  }
  out = value;
  return true;
}

bool Reader::string(std::string& out)
{
  if (atEnd() || peek() != '"')
    return false;
  ++pos;
  while (!atEnd())
  {
    const char c = (*source)[pos++];
    if (c == '"')
      return true;
    // Raw control bytes must arrive escaped. The unsigned cast lets bytes of 0x80 and above
    // through, copied as they are.
    if (static_cast<unsigned char>(c) < kFirstPrintable)
      return false;
    if (c != '\\')
    {
      out.push_back(c);
      continue;
    }
    if (atEnd())
      return false;
    const char escape = (*source)[pos++];
    switch (escape)
    {
    case '"':
    case '/':
    case '\\':
      out.push_back(escape);
      break;
    case 'b':
      out.push_back('\b');
      break;
    case 'f':
      out.push_back('\f');
      break;
    case 'n':
      out.push_back('\n');
      break;
    case 'r':
      out.push_back('\r');
      break;
    case 't':
      out.push_back('\t');
      break;
    case 'u':
    {
      unsigned unit = 0;
      if (!hex4(unit))
        return false;
      unsigned codePoint = unit;
      if (unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst)
      {
        if (source->size() - pos < 2 || (*source)[pos] != '\\' || (*source)[pos + 1] != 'u')
          return false;
        pos += 2;
        unsigned low = 0;
        if (!hex4(low) || low < kLowSurrogateFirst || low > kLowSurrogateLast)
          return false;
        codePoint = kSupplementaryBase + ((unit - kHighSurrogateFirst) << kSurrogateShift) +
                    (low - kLowSurrogateFirst);
      }
      else if (unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast)
      {
        // A low surrogate with no high one before it is rejected.
        return false;
      }
      appendUtf8(out, codePoint);
      break;
    }
    default:
      return false;
    }
  }
  // Text that ends before the closing quote fails.
  return false;
}

void Reader::appendUtf8(std::string& out, unsigned cp)
{
  const auto byte = [&out](unsigned value)
  {
    out.push_back(static_cast<char>(value));
  };
  // The byte count is chosen by range: 0xE9 takes two bytes, 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
  // 0xA9.
  if (cp < kOneByteLimit)
  {
    byte(cp);
  }
  else if (cp < kTwoByteLimit)
  {
    byte(kTwoBytePrefix | (cp >> kSixBits));
    byte(kContinuation | (cp & kSixBitMask));
  }
  else if (cp < kThreeByteLimit)
  {
    byte(kThreeBytePrefix | (cp >> (2 * kSixBits)));
    byte(kContinuation | ((cp >> kSixBits) & kSixBitMask));
    byte(kContinuation | (cp & kSixBitMask));
  }
  else
  {
    byte(kFourBytePrefix | (cp >> (3 * kSixBits)));
    byte(kContinuation | ((cp >> (2 * kSixBits)) & kSixBitMask));
    byte(kContinuation | ((cp >> kSixBits) & kSixBitMask));
    byte(kContinuation | (cp & kSixBitMask));
  }
}

} // namespace telmarro::json::detail
