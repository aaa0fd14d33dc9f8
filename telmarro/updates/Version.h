// A MAJOR.MINOR.PATCH version as the update feed and the plug-ins write it. [any-thread]
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

namespace telmarro::updates
{

struct Version
{
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;
  bool valid = false;
};

// Three groups of 1 to 4 ASCII digits joined by single dots, nothing else; leading zeros are
// ignored. Anything else is an invalid version with all three numbers 0.
Version parseVersion(std::string_view text);

// Orders valid versions by major, then minor, then patch.
std::strong_ordering compare(const Version& a, const Version& b);

} // namespace telmarro::updates
