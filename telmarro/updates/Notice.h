// The update notice: a newer version of this product and its download page.
#pragma once

#include <string>

namespace telmarro::updates
{

struct Notice
{
  // The feed's version text exactly as the feed wrote it.
  std::string version;
  // The download page's full URL on the maker's site.
  std::string url;

  friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace telmarro::updates
