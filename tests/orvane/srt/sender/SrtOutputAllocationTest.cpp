// An idle listener's turns allocate nothing on the sender thread: not in the sender, and not in
// libsrt (whose accept with nobody waiting throws, and so allocates, inside the library). Counts
// every allocation of the sender thread from the C heap (malloc, calloc, realloc and the aligned
// ones, under operator new too), which marks itself through the clock it reads at each turn, so
// it builds only where the C heap may be replaced (not under a sanitizer).
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include "tests/support/HeapHooks.h"

namespace
{
thread_local bool tSenderThread = false;
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

// libsrt's exceptions and the standard library's operator new, plain and aligned, all come here.
void noteHeapCall(bool release)
{
  if (!release && tSenderThread && gCounting.load(std::memory_order_relaxed))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

namespace orvane::srt::test
{
namespace
{

constexpr long kTurns = 300;

TEST(SrtOutputAllocation, AnIdleListenersTurnsAllocateNothing)
{
  std::atomic<long> turns{0};
  SrtOutput out(
      [&]
      {
        tSenderThread = true;
        turns.fetch_add(1, std::memory_order_relaxed);
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
      });
  Settings settings;
  settings.mode = Settings::kModeListener;
  settings.codec = Settings::kCodecPcm;
  settings.latency = 20;
  ASSERT_NE(listenOnFreePort(out, settings), 0) << out.problem();
  // The first turns after listening may still set things up.
  const long listening = turns.load();
  ASSERT_TRUE(waitFor([&] { return turns.load() >= listening + 10; }));

  gAllocations = 0;
  gCounting = true;
  const long from = turns.load();
  const bool passed = waitFor([&] { return turns.load() >= from + kTurns; });
  gCounting = false;
  ASSERT_TRUE(passed);
  EXPECT_EQ(out.state(), SrtOutput::kStateListening);
  EXPECT_EQ(gAllocations.load(), 0) << "over " << turns.load() - from << " turns";
  out.stop();
}

} // namespace
} // namespace orvane::srt::test

#endif
