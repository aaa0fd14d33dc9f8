// Test support: waits for a condition that another thread brings about, with a deadline long
// enough for a loaded two-core machine running the tests under a thread sanitizer. [any-thread]
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tests
{

// How long a test waits for something that should happen at once on an idle machine.
inline constexpr std::chrono::milliseconds kLoadedMachineWait{30000};

// Polls `done` every millisecond until it holds (true) or `limit` passes (false).
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = kLoadedMachineWait)
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done())
  {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

} // namespace tests
