// What the test process holds: open file descriptors and threads (from /proc/self), resident
// memory, and the heap bytes in use (from the allocator, which keeps freed pages resident), for
// the soak tests' leak checks. [any-thread]
#pragma once

#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>

namespace orvane::srt::test
{

struct ProcessCounts
{
  long files = 0;
  long threads = 0;
  long residentKb = 0;
  long heapKb = 0;

  static ProcessCounts now()
  {
    ProcessCounts counts;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      ++counts.files;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
      ++counts.threads;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
    {
      if (line.rfind("VmRSS:", 0) == 0)
        counts.residentKb = std::stol(line.substr(6));
    }
    const struct mallinfo2 heap = mallinfo2();
    counts.heapKb = static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
    return counts;
  }
};

} // namespace orvane::srt::test
