// What an update check is told at construction: the product, its version, where the shared
// record lives, the feed's address, and the clock, transport and permission it uses.
#pragma once

#include "telmarro/platform/HttpResult.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace telmarro::updates
{

// The maker's web site (scheme and host, no trailing slash): the feed and every download page.
inline constexpr std::string_view kMakerSite = "https://telmarro.example";
inline constexpr std::string_view kDefaultFeedUrl = "https://telmarro.example/updates.json";
static_assert(kDefaultFeedUrl.starts_with(kMakerSite));

struct Config
{
  // Name of this product's member in the feed.
  std::string productKey;
  // Version of the running plug-in, MAJOR.MINOR.PATCH.
  std::string currentVersion;
  // The maker's data directory; empty turns the check off.
  std::filesystem::path directory;
  std::string feedUrl{kDefaultFeedUrl};
  // Unix time in whole seconds; empty for the system clock.
  std::function<std::int64_t()> now;
  // One HTTP GET, abandoned at once when `stop` is requested; empty for platform::getJson with an
  // 8 s time-out.
  std::function<platform::HttpResult(const std::string& url, std::stop_token stop)> fetch;
  // Empty for platform::mayUseNetwork.
  std::function<bool()> mayUseNetwork;
};

} // namespace telmarro::updates
