#include "host/HostParameters.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace orvane::host
{

namespace
{

constexpr float kMaxListedSteps = 16;
constexpr int kNameColumn = 12;
constexpr int kValueColumn = 8;

bool parseNumber(const std::string& text, float& value)
{
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(number))
    return false;
  value = float(number);
  return true;
}

bool inRange(const iplug::au::ParameterInfo& info, float value)
{
  return value >= info.minValue && value <= info.maxValue;
}

bool isShortList(const iplug::au::ParameterInfo& info)
{
  return info.stepCount > 0 && info.maxValue - info.minValue <= kMaxListedSteps;
}

std::string formatNumber(double value)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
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
  float number = 0;
  const bool isNumber = parseNumber(value, number);
  float resolved = 0;
  bool found = false;
  // A parameter with a short list of items reads its texts first, so that an item called "96"
  // means that item; any other parameter takes a number as it stands, and a text only where it
  // is no number, so that a number out of range is refused rather than clamped.
  if (isShortList(info) || !isNumber)
    found = plugin.valueFromText(entry->id, value, resolved) && std::isfinite(resolved) &&
            inRange(info, resolved);
  if (!found && isNumber && inRange(info, number))
  {
    resolved = number;
    found = true;
  }
  if (!found)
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
