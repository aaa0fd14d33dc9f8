/*
 * Maps each owner pointer to its claimed base and name, under one mutex. claim reuses the stored
 * name while the base is unchanged; otherwise it picks the lowest free numbered variant. shared
 * compares bases across owners, and release frees a name.
 */
#include "orvane/stream/FeedNames.h"

#include <algorithm>

namespace orvane::stream
{

namespace
{

constexpr int kFirstNumber = 2;

} // namespace

FeedNames& FeedNames::process()
{
  static FeedNames registry;
  return registry;
}

std::string FeedNames::claim(const void* owner, const std::string& base)
{
  const std::lock_guard<std::mutex> lock(mMutex);
  if (auto it = mClaims.find(owner); it != mClaims.end())
  {
    if (it->second.base == base)
      return it->second.name;
    // A new base drops the owner's old claim first, so its old name counts as free again.
    mClaims.erase(it);
  }

  const auto taken = [this](const std::string& name)
  {
    return std::any_of(mClaims.begin(), mClaims.end(),
                       [&](const auto& entry) { return entry.second.name == name; });
  };
  std::string candidate = base;
  // With "Feed" and "Feed 2" held, "Feed 3" is chosen; a released "Feed 2" is reused before any
  // higher number.
  for (long long k = kFirstNumber; taken(candidate); ++k)
    candidate = base + " " + std::to_string(k);

  mClaims[owner] = Claim{base, candidate};
  return candidate;
}

bool FeedNames::shared(const void* owner) const
{
  const std::lock_guard<std::mutex> lock(mMutex);
  const auto it = mClaims.find(owner);
  if (it == mClaims.end())
    return false;
  return std::any_of(mClaims.begin(), mClaims.end(),
                     [&](const auto& entry)
                     { return entry.first != owner && entry.second.base == it->second.base; });
}

void FeedNames::release(const void* owner)
{
  const std::lock_guard<std::mutex> lock(mMutex);
  mClaims.erase(owner);
}

} // namespace orvane::stream
