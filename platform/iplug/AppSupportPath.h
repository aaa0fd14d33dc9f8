// Where per-user application data lives on this platform (the Application Support folder of the
// user domain): $XDG_DATA_HOME, else $HOME/.local/share. [any-thread]
#pragma once

#include "platform/iplug/WDL_String.h"

namespace iplug
{

// Fills `path`, or the empty text when neither variable is set. The system domain is
// /usr/local/share.
void AppSupportPath(WDL_String& path, bool isSystem = false);

} // namespace iplug
