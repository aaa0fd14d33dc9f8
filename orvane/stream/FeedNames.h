// The process-wide registry of feed names: each plug-in instance gets a name no other instance in
// the process holds, the base name or the base name followed by a space and the lowest free number
// from 2 up. Every operation holds the registry's mutex for its whole duration.
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace orvane::stream
{

class FeedNames
{
public:
  struct Claim
  {
    std::string base;
    std::string name;
  };

  // [any-thread] The one registry of the process, created on first use.
  static FeedNames& process();

  // [any-thread] The name for `owner`: its stored name while it asks with the same base, else a
  // fresh one (`base`, then `base` + " 2", " 3", ... whichever is free first).
  std::string claim(const void* owner, const std::string& base);
  // [any-thread] True when another owner's claim has the same base as `owner`'s; false without a
  // claim.
  bool shared(const void* owner) const;
  // [any-thread] Drops `owner`'s claim, if any; its name becomes free for the next new claim.
  void release(const void* owner);

private:
  mutable std::mutex mMutex;
  std::map<const void*, Claim> mClaims; // guarded by mMutex
};

} // namespace orvane::stream
