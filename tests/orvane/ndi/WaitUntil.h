// Test support: waits for a condition that another thread brings about, with a time-out.
#pragma once

#include <chrono>
#include <thread>

namespace orvane::ndi::testing
{

constexpr double kWaitSeconds = 10.0;

// Polls `done` every millisecond for at most kWaitSeconds; false when it never came true.
template <typename Done>
bool waitUntil(Done&& done)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
  while (!done())
  {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

} // namespace orvane::ndi::testing
