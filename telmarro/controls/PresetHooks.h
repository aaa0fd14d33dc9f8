// The six functions through which the preset bar works with a plug-in's presets. Each may be
// empty: an empty list or current counts as an empty result, an empty modified as false, and an
// empty load, save or remove makes the action that would call it do nothing. [main-thread]
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace telmarro::controls
{

struct PresetHooks
{
  std::function<std::vector<std::string>()> list; // every preset name, in display order
  std::function<std::string()> current;           // the current preset's name; "" for none
  std::function<void(const std::string&)> load;   // loads the preset of that name
  std::function<void(const std::string&)> save;   // saves the current settings under the name
  std::function<void(const std::string&)> remove; // deletes the preset of that name
  std::function<bool()> modified;                 // the settings differ from the current preset
};

} // namespace telmarro::controls
