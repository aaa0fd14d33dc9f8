// The editor's accent colours, by accent index; index 5 follows the host's track colour where the
// host gives one. Constants; any thread.
#pragma once

#include <array>

namespace orvane::plugin
{

struct Accent
{
  const char* name;
  int red;
  int green;
  int blue;
};

inline constexpr std::array<Accent, 6> kAccents{{
    {"Green", 21, 232, 121},
    {"Red", 233, 21, 90},
    {"Orange", 255, 122, 0},
    {"Blue", 0, 184, 255},
    {"Purple", 134, 0, 255},
    {"DAW color", 21, 232, 121},
}};

constexpr int kDawColorAccent = 5;

// An index from outside (a menu, a saved state): 0 to 5, anything else becomes 0.
constexpr int validAccentIndex(int index)
{
  return index >= 0 && index < int(kAccents.size()) ? index : 0;
}

} // namespace orvane::plugin
