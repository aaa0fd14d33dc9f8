// Opens an address in the user's browser: `xdg-open` started directly (no shell) with the address
// as its one argument. Only addresses IGraphics::IsOpenableURL accepts are passed on. [main-thread]
#pragma once

#include <string>

namespace iplug::igraphics
{

class UrlOpener
{
public:
  static bool open(const std::string& url);
};

} // namespace iplug::igraphics
