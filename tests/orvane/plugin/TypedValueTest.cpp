#include "orvane/plugin/TypedValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace orvane::plugin
{
namespace
{

constexpr double kWide = 1e12;
constexpr std::optional<double> kNone = std::nullopt;

// What a user may type, read over a wide range unless the case gives one. A comma is a decimal
// separator ("1,000" is 1), units after the number are ignored, the thousands suffix counts only
// when asked for, and the result is clamped to the range.
TEST(TypedValue, ReadsWhatUsersType)
{
  const struct
  {
    std::string text;
    std::optional<double> expected;
    bool allowK = false;
    double lo = -kWide;
    double hi = kWide;
  } cases[] = {
      // plain numbers, white space, separators
      {"12.5", 12.5},
      {"  12.5  ", 12.5},
      {"\t\n12.5", 12.5},
      {"1,25", 1.25},
      {".5", 0.5},
      {",5", 0.5},
      {"5.", 5.0},
      {"5,", 5.0},
      {"0", 0.0},
      {"007", 7.0},
      {"1,000", 1.0},
      {"1 000", 1.0},
      {"1.2.3", 1.2},
      {"1e3", 1.0},
      {"0.125", 0.125},
      // signs
      {"-3", -3.0},
      {"- 3", -3.0},
      {"\xE2\x88\x92"
       "3",
       -3.0},
      {" \xE2\x88\x92 3", -3.0},
      {"+7", 7.0},
      {"-0", 0.0},
      {"-.5", -0.5},
      // units and other trailing text
      {"12ms", 12.0},
      {"12 ms", 12.0},
      {"-6.5 dB", -6.5},
      {"48k", 48.0},
      // the thousands suffix
      {"2k", 2000.0, true},
      {"2 K", 2000.0, true},
      {"2.5k", 2500.0, true},
      {"-1.5k", -1500.0, true},
      {"2kHz", 2000.0, true},
      {"2", 2.0, true},
      {"2k", 2.0},
      {"2 K", 2.0},
      {"2.5k", 2.5},
      // limits
      {"999", 500.0, false, 0.0, 500.0},
      {"-999", 0.0, false, 0.0, 500.0},
      {"500", 500.0, false, 0.0, 500.0},
      {"1k", 500.0, true, 0.0, 500.0},
      {"-20", -20.0, false, -60.0, 12.0},
      {"-61", -60.0, false, -60.0, 12.0},
      {"12.01", 12.0, false, -60.0, 12.0},
      {std::string(400, '9'), 500.0, false, 0.0, 500.0},
      {"0." + std::string(400, '0') + "1", 0.0, false, 0.0, 500.0},
      // no number
      {"", kNone},
      {"   ", kNone},
      {"-", kNone},
      {"+", kNone},
      {"- ", kNone},
      {"--5", kNone},
      {"+-5", kNone},
      {"-+5", kNone},
      {"\xE2\x88\x92", kNone},
      {"\xE2\x88\x92-5", kNone},
      {"\xE2\x88", kNone},
      {".", kNone},
      {",", kNone},
      {". 5", kNone},
      {"abc", kNone},
      {"k", kNone, true},
      {"ms 12", kNone},
      {"\xC2\xA0"
       "5",
       kNone},
      {std::string("\0"
                   "5",
                   2),
       kNone},
  };
  for (const auto& c : cases)
  {
    const std::optional<double> got = parseTypedValue(c.text, c.lo, c.hi, c.allowK);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.text << '"';
    if (got)
    {
      EXPECT_DOUBLE_EQ(*got, *c.expected) << '"' << c.text << '"';
      EXPECT_FALSE(std::signbit(*got) && *got == 0.0) << '"' << c.text << '"';
    }
  }
}

} // namespace
} // namespace orvane::plugin
