// The plug-in's parameters as the host's command line sees them: found by name, set from a number
// or a display text, and listed with their values and texts. [main-thread]
#pragma once

#include "host/PluginInstance.h"

#include <cstdio>
#include <string>
#include <vector>

namespace orvane::host
{

class HostParameters
{
public:
  // Reads the parameter list and every parameter's information.
  bool load(const PluginInstance& plugin, std::string& error);
  // Sets the parameter called name to value: a number, one of its item texts, a display text as
  // --list-params shows it, or a value followed by the unit ("200 ms").
  bool apply(PluginInstance& plugin, const std::string& name, const std::string& value,
             std::string& error) const;
  // One line per parameter: id, name, value, display text and unit, and for a parameter with a
  // few steps the text of every step.
  bool print(const PluginInstance& plugin, std::FILE* out, std::string& error) const;

private:
  struct Entry
  {
    uint32_t id;
    iplug::au::ParameterInfo info;
  };

  const Entry* find(const std::string& name) const;
  // A number or an item text.
  bool resolve(const PluginInstance& plugin, const Entry& entry, const std::string& text,
               float& value) const;
  // A text as the host shows it: a step's display text, a value and the unit, or the display text
  // of the number it begins with (each with or without the unit, in any case).
  bool resolveShown(const PluginInstance& plugin, const Entry& entry, const std::string& text,
                    float& value) const;
  std::string names() const;
  // The display texts of every step, empty when the parameter has none or too many to list.
  std::vector<std::string> stepTexts(const PluginInstance& plugin, const Entry& entry) const;

  std::vector<Entry> mEntries;
};

} // namespace orvane::host
