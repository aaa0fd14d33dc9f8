// Reads a number that the user typed into a caption or a numeric field. Pure function; any
// thread.
#pragma once

#include <optional>
#include <string_view>

namespace orvane::plugin
{

// Leading white space, at most one sign ('+', '-' or U+2212), digits with an optional fraction
// after '.' or ',' (so "1,000" reads as 1), then optionally a 'k' or 'K' for thousands when
// allowK is set; whatever follows (a unit) is ignored. Empty when the text holds no number;
// otherwise the number clamped to [lo, hi].
std::optional<double> parseTypedValue(std::string_view text, double lo, double hi, bool allowK);

} // namespace orvane::plugin
