/*
 * Reads the text left to right once, group by group, failing at the first character out of place;
 * comparison is a plain tuple order.
 */
#include "telmarro/updates/Version.h"

#include <array>
#include <cstddef>
#include <tuple>

namespace telmarro::updates
{

namespace
{
constexpr std::size_t kGroups = 3;
constexpr std::size_t kMaxGroupDigits = 4;
constexpr std::int32_t kRadix = 10;
} // namespace

Version parseVersion(std::string_view text)
{
  std::array<std::int32_t, kGroups> numbers{};
  std::size_t pos = 0;
  for (std::size_t group = 0; group < kGroups; ++group)
  {
    if (group > 0)
    {
      if (pos >= text.size() || text[pos] != '.')
        return {};
      ++pos;
    }
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
    {
      // The four-digit cap keeps each group at most 9999, so the accumulation cannot overflow;
      // "12345.0.0" is refused here.
      if (++digits > kMaxGroupDigits)
        return {};
      numbers[group] = numbers[group] * kRadix + (text[pos] - '0');
      ++pos;
    }
    if (digits == 0)
      return {};
  }
  // "1.2.3-beta" stops here: any text after the third group invalidates the whole version.
  if (pos != text.size())
    return {};
  return {numbers[0], numbers[1], numbers[2], true};
}

std::strong_ordering compare(const Version& a, const Version& b)
{
  return std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
}

} // namespace telmarro::updates
