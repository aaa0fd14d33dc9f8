/*
 * Trims spaces and tabs from both ends of a preset name; other whitespace, such as line feeds,
 * stays in place.
 */
#include "telmarro/presets/TrimmedName.h"

namespace telmarro::presets
{

namespace
{
constexpr std::string_view kBlanks = " \t";
} // namespace

std::string trimmedName(std::string_view name)
{
  const std::size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  return std::string(name.substr(first, name.find_last_not_of(kBlanks) - first + 1));
}

} // namespace telmarro::presets
