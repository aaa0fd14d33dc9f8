/*
 * Drives one shared UpdateCheck from a thread of its own. The constructor fills each empty Clock
 * hook with the steady clock, a condition-variable wait or a randomly seeded first wait, and only
 * then starts run, which reads them. run sleeps through the first wait, then looks every 5 s and
 * calls checkIfDue and reload once 600 s have passed since the previous run ended. The destructor
 * ends a pause and a fetch under way before joining.
 */
#include "telmarro/updates/UpdateWorker.h"

#include <random>
#include <utility>

namespace telmarro::updates
{

namespace
{

constexpr const char* kRandomDevice = "/dev/urandom";

std::uint32_t seedFromSystem()
{
  try
  {
    // Opening or reading the device can throw; the fallback seed is then the steady clock's tick
    // count cut to 32 bits.
    std::random_device device(kRandomDevice);
    return device();
  }
  catch (...)
  {
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

} // namespace

std::chrono::milliseconds UpdateWorker::firstWaitFor(std::uint32_t seed)
{
  std::mt19937 generator(seed);
  // Both bounds are inclusive: the draw is 0 to 6000 ms, so the wait is 4000 to 10000 ms.
  std::uniform_int_distribution<std::int32_t> random(0, kFirstWaitRandomMs);
  return kFirstWaitFixed + std::chrono::milliseconds(random(generator));
}

UpdateWorker::UpdateWorker(std::shared_ptr<UpdateCheck> checkToRun, Clock workerClock)
    : check(std::move(checkToRun))
    , clock(std::move(workerClock))
{
  if (!clock.now)
    clock.now = []
    {
      return std::chrono::steady_clock::now().time_since_epoch();
    };
  if (!clock.waitUntil)
  {
    clock.waitUntil = [](std::unique_lock<std::mutex>& lock, std::condition_variable& wakeUp,
                         std::chrono::nanoseconds deadline,
                         const std::function<bool()>& stopRequested)
    {
      const std::chrono::steady_clock::time_point until(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
      wakeUp.wait_until(lock, until, stopRequested);
    };
  }
  if (!clock.firstWait)
    clock.firstWait = []
    {
      return firstWaitFor(seedFromSystem());
    };
  thread = std::thread([this] { run(); });
}

UpdateWorker::~UpdateWorker()
{
  {
    std::lock_guard lock(mutex);
    // Setting stopping under the mutex means a pause about to wait sees it through its predicate
    // instead of missing the notification.
    stopping = true;
  }
  fetchStop.request_stop();
  wake.notify_all();
  if (thread.joinable())
    thread.join();
}

bool UpdateWorker::pause(std::chrono::milliseconds length)
{
  std::unique_lock lock(mutex);
  clock.waitUntil(lock, wake, clock.now() + length, [this] { return stopping; });
  return !stopping;
}

void UpdateWorker::runTask() noexcept
{
  try
  {
    check->checkIfDue(fetchStop.get_token());
    check->reload();
  }
  catch (...)
  {
    // Out of memory or a failing random device: this run is lost; the next comes when due.
  }
}

void UpdateWorker::run() noexcept
{
  try
  {
    if (!pause(clock.firstWait()))
      return;
    // Placing the previous run an hour back makes the first comparison pass, so the check runs
    // right after the first wait; afterwards last is taken when a run ends.
    std::chrono::nanoseconds last = clock.now() - kAssumedPreviousRun;
    for (;;)
    {
      if (clock.now() - last >= kInterval)
      {
        runTask();
        last = clock.now();
      }
      if (!pause(kLookPause))
        return;
    }
  }
  catch (...)
  {
    // A failing clock or wait ends the worker; the instance carries on without update checks.
  }
}

} // namespace telmarro::updates
