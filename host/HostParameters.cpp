/*
 * Resolves the command line's parameter assignments against the plug-in's parameters, and prints
 * those parameters. load caches each parameter's id and information. apply and print then work
 * from that cache and ask the plug-in only for values and for conversions between values and
 * display texts. A value text is tried first as a number or item text (resolve), then as something
 * the host itself shows (resolveShown). When both fail, the error lists the accepted values. Until
 * load succeeds, the cache is empty and every name is refused.
 */
#include "host/HostParameters.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace orvane::host
{

namespace
{

// A stepped parameter whose range spans at most this much is listed item by item. Example: min 0
// and max 16 give 17 texts.
constexpr float kMaxListedSteps = 16;
constexpr int kNameColumn = 12;
constexpr int kValueColumn = 8;

// Accepts only a whole, finite number: "inf", "nan" and trailing text are refused. The double is
// then narrowed to float.
bool parseNumber(const std::string& text, float& value)
{
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(number))
    return false;
  value = float(number);
  return true;
}

// NaN fails both comparisons, so it is never in range.
bool inRange(const iplug::au::ParameterInfo& info, float value)
{
  return value >= info.minValue && value <= info.maxValue;
}

bool isShortList(const iplug::au::ParameterInfo& info)
{
  return info.stepCount > 0 && info.maxValue - info.minValue <= kMaxListedSteps;
}

// %g keeps six significant digits: 0.1234567 prints as 0.123457.
std::string formatNumber(double value)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

bool sameText(const std::string& a, const std::string& b)
{
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string joined(const std::vector<std::string>& texts, const char* separator)
{
  std::string result;
  for (const std::string& text : texts)
    result += (result.empty() ? "" : separator) + text;
  return result;
}

} // namespace

bool HostParameters::load(const PluginInstance& plugin, std::string& error)
{
  std::vector<uint32_t> ids;
  if (!plugin.parameterIds(ids, error))
    return false;
  // The list is cleared only after the ids are read. A failure on one parameter's information
  // leaves a partial list.
  mEntries.clear();
  for (uint32_t id : ids)
  {
    Entry entry{id, {}};
    if (!plugin.parameterInfo(id, entry.info, error))
      return false;
    mEntries.push_back(entry);
  }
  return true;
}

bool HostParameters::apply(PluginInstance& plugin, const std::string& name,
                           const std::string& value, std::string& error) const
{
  const Entry* entry = find(name);
  if (!entry)
  {
    error = "no parameter named \"" + name + "\" (the parameters are " + names() + ")";
    return false;
  }
  const iplug::au::ParameterInfo& info = entry->info;
  float resolved = 0;
  if (!resolve(plugin, *entry, value, resolved) && !resolveShown(plugin, *entry, value, resolved))
  {
    const std::vector<std::string> steps = stepTexts(plugin, *entry);
    error = "\"" + value + "\" is not a value of \"" + name + "\" (" +
            (steps.empty() ? "a number from " + formatNumber(info.minValue) + " to " +
                                 formatNumber(info.maxValue)
                           : joined(steps, ", ")) +
            ")";
    return false;
  }
  return plugin.setParameterValue(entry->id, resolved, error);
}

bool HostParameters::resolve(const PluginInstance& plugin, const Entry& entry,
                             const std::string& text, float& value) const
{
  const iplug::au::ParameterInfo& info = entry.info;
  float number = 0;
  const bool isNumber = parseNumber(text, number);
  // A parameter with a short list of items reads its texts first, so that an item called "96"
  // means that item; any other parameter takes a number as it stands, and a text only where it
  // is no number, so that a number out of range is refused rather than clamped.
  if ((isShortList(info) || !isNumber) && plugin.valueFromText(entry.id, text, value) &&
      std::isfinite(value) && inRange(info, value))
    return true;
  if (isNumber && inRange(info, number))
  {
    value = number;
    return true;
  }
  return false;
}

bool HostParameters::resolveShown(const PluginInstance& plugin, const Entry& entry,
                                  const std::string& text, float& value) const
{
  const iplug::au::ParameterInfo& info = entry.info;
  const std::string unit = info.unit;
  // A step's display text, as the error lists them and --list-params shows them.
  const std::vector<std::string> steps = stepTexts(plugin, entry);
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (sameText(text, steps[i]) || (!unit.empty() && sameText(text, steps[i] + " " + unit)))
    {
      // Step i stands for ceil(min) + i, the value stepTexts gave it. Example: min 0.5 makes the
      // first step 1.
      value = std::ceil(info.minValue) + float(i);
      return true;
    }
  // A value followed by the parameter's unit: "200 ms", "-6 dB".
  if (!unit.empty() && text.size() > unit.size() &&
      strcasecmp(text.c_str() + text.size() - unit.size(), unit.c_str()) == 0)
  {
    std::string rest = text.substr(0, text.size() - unit.size());
    while (!rest.empty() && rest.back() == ' ')
      rest.pop_back();
    if (resolve(plugin, entry, rest, value))
      return true;
  }
  // The display text of a number it begins with, alone or with the unit: "40 ms · 1920".
  char* end = nullptr;
  // strtof reads only the leading number. The plug-in's display text of that number must then
  // equal the whole text, with or without the unit.
  const float number = std::strtof(text.c_str(), &end);
  std::string shown;
  if (end == text.c_str() || !std::isfinite(number) || !inRange(info, number) ||
      !plugin.textFromValue(entry.id, number, shown))
    return false;
  if (!sameText(text, shown) && (unit.empty() || !sameText(text, shown + " " + unit)))
    return false;
  value = number;
  return true;
}

bool HostParameters::print(const PluginInstance& plugin, std::FILE* out, std::string& error) const
{
  for (const Entry& entry : mEntries)
  {
    float value = 0;
    if (!plugin.parameterValue(entry.id, value, error))
      return false;
    std::string text;
    if (!plugin.textFromValue(entry.id, value, text))
      text = formatNumber(value);
    // Parameters with an empty unit get no trailing space.
    if (entry.info.unit[0] != '\0')
      text += std::string(" ") + entry.info.unit;
    std::fprintf(out, "%2u  %-*s  %-*s  %s", entry.id, kNameColumn, entry.info.name, kValueColumn,
                 formatNumber(value).c_str(), text.c_str());
    const std::vector<std::string> steps = stepTexts(plugin, entry);
    if (!steps.empty())
      std::fprintf(out, "  [%s]", joined(steps, " | ").c_str());
    std::fputc('\n', out);
  }
  return true;
}

// An exact name wins first. Otherwise exactly one case-insensitive match is needed: two such
// matches return null, so an ambiguous name is refused as unknown.
const HostParameters::Entry* HostParameters::find(const std::string& name) const
{
  for (const Entry& entry : mEntries)
    if (name == entry.info.name)
      return &entry;
  const Entry* match = nullptr;
  for (const Entry& entry : mEntries)
    if (strcasecmp(name.c_str(), entry.info.name) == 0)
    {
      if (match)
        return nullptr;
      match = &entry;
    }
  return match;
}

std::string HostParameters::names() const
{
  std::vector<std::string> list;
  for (const Entry& entry : mEntries)
    list.push_back("\"" + std::string(entry.info.name) + "\"");
  return joined(list, ", ");
}

std::vector<std::string> HostParameters::stepTexts(const PluginInstance& plugin,
                                                   const Entry& entry) const
{
  const iplug::au::ParameterInfo& info = entry.info;
  std::vector<std::string> texts;
  if (!isShortList(info))
    return texts;
  // Steps run from ceil(min) to max by 1. If any step has no text, no list is returned, and the
  // parameter is treated as having no steps.
  for (float v = std::ceil(info.minValue); v <= info.maxValue; v += 1)
  {
    std::string text;
    if (!plugin.textFromValue(entry.id, v, text))
      return {};
    texts.push_back(text);
  }
  return texts;
}

} // namespace orvane::host
