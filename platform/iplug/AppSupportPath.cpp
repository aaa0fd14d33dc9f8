/*
 * Picks the data folder: the fixed system directory, else XDG_DATA_HOME, else HOME with
 * /.local/share appended, else the empty text.
 */
#include "platform/iplug/AppSupportPath.h"

#include <cstdlib>
#include <string>

namespace iplug
{

namespace
{

constexpr const char* kSystemDataDirectory = "/usr/local/share";
constexpr const char* kUserDataBelowHome = "/.local/share";

} // namespace

void AppSupportPath(WDL_String& path, bool isSystem)
{
  if (isSystem)
  {
    path.Set(kSystemDataDirectory);
    return;
  }
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative or empty XDG_DATA_HOME falls through to HOME.
  if (dataHome != nullptr && dataHome[0] == '/')
  {
    path.Set(dataHome);
    return;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0')
  {
    path.Set((std::string(home) + kUserDataBelowHome).c_str());
    return;
  }
  path.Set("");
}

} // namespace iplug
