// What one status line of the stream panel shows: a kind (which picks the dot's colour), a main
// text and an optional detail. Made by the panel's getters, shown by StateLineControl. Plain
// value; [main-thread].
#pragma once

#include <string>

namespace stream_panel
{

struct StateLine
{
  static constexpr int kOff = 0;
  static constexpr int kLive = 1;
  static constexpr int kWaiting = 2; // starting or waiting: the dot blinks
  static constexpr int kError = 3;

  int kind = kOff;
  std::string text;
  std::string detail; // empty for none

  bool operator==(const StateLine&) const = default;
};

} // namespace stream_panel
