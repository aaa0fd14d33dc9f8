/*
 * Reads a typed number in one pass with a small forward-only cursor. It handles a sign, a decimal
 * point or comma, an optional thousands suffix and any trailing unit text, then clamps the result
 * to [lo, hi].
 */
#include "orvane/plugin/TypedValue.h"

#include <cctype>

namespace orvane::plugin
{

namespace
{

constexpr std::string_view kUnicodeMinus = "\xE2\x88\x92";
constexpr double kBase = 10.0;
constexpr double kFirstFractionWeight = 0.1;
constexpr double kThousand = 1000.0;

class Reader
{
public:
  explicit Reader(std::string_view text)
      : mText(text)
  {
  }

  bool atEnd() const { return mPos >= mText.size(); }
  char peek(size_t ahead = 0) const
  {
    // Past the end this gives '\0', so the checks for '.', ',' or 'k' simply fail there without
    // separate bounds tests.
    return mPos + ahead < mText.size() ? mText[mPos + ahead] : '\0';
  }
  bool digitAt(size_t ahead = 0) const
  {
    return mPos + ahead < mText.size() && peek(ahead) >= '0' && peek(ahead) <= '9';
  }
  void skip(size_t n = 1) { mPos += n; }
  void skipSpace()
  {
    while (!atEnd() && std::isspace(static_cast<unsigned char>(peek())))
      ++mPos;
  }
  bool startsWith(std::string_view s) const { return mText.substr(mPos).starts_with(s); }

private:
  std::string_view mText;
  size_t mPos = 0;
};

} // namespace

std::optional<double> parseTypedValue(std::string_view text, double lo, double hi, bool allowK)
{
  Reader in(text);
  in.skipSpace();

  bool negative = false;
  if (in.peek() == '-' || in.peek() == '+')
  {
    negative = in.peek() == '-';
    in.skip();
    // A lone sign is not a number.
    if (in.atEnd())
      return std::nullopt;
  }
  else if (in.startsWith(kUnicodeMinus))
  {
    negative = true;
    in.skip(kUnicodeMinus.size());
  }

  in.skipSpace();
  if (in.atEnd())
    return std::nullopt;

  double value = 0.0;
  bool anyDigit = false;
  // Integer digits accumulate: "12" gives 1, then 12.
  while (in.digitAt())
  {
    value = value * kBase + double(in.peek() - '0');
    anyDigit = true;
    in.skip();
  }
  if (in.peek() == '.' || in.peek() == ',')
  {
    // The separator is always consumed, but digits after it are read only if one directly follows:
    // "5." reads 5, and "1,000" reads 1.
    const bool fraction = in.digitAt(1);
    in.skip();
    double weight = kFirstFractionWeight;
    while (fraction && in.digitAt())
    {
      value += double(in.peek() - '0') * weight;
      weight *= kFirstFractionWeight;
      anyDigit = true;
      in.skip();
    }
  }
  // Text such as "." or "-k" has no digit and gives no value.
  if (!anyDigit)
    return std::nullopt;

  if (!in.atEnd())
  {
    in.skipSpace();
    // The suffix may follow spaces: "2.5 k" and "2.5k" both give 2500.
    if (allowK && (in.peek() == 'k' || in.peek() == 'K'))
      value *= kThousand;
  }

  if (negative)
    value = -value;
  if (value == 0.0)
    value = 0.0; // "-0" reads as plain zero
  // Clamping: with lo 0 and hi 100, "150" gives 100, and "-3" gives 0.
  if (value < lo)
    return lo;
  if (value > hi)
    return hi;
  return value;
}

} // namespace orvane::plugin
