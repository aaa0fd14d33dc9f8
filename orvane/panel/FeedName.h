// What the feed-name panel shows: the NDI source's name, an explanation (or the NDI sender's
// problem text) and an optional name-clash warning. Made by the panel's getters, shown by
// FeedNameControl. Plain value; [main-thread].
#pragma once

#include <string>

namespace stream_panel
{

struct FeedName
{
  std::string name;
  std::string note;
  std::string warning;  // empty for none
  bool problem = false; // `note` holds a problem text

  bool operator==(const FeedName&) const = default;
};

} // namespace stream_panel
