// The background runner of one instance's update check: 4 to 10 s after construction it runs the
// check (checkIfDue, then reload), and from then on again whenever 600 s have passed since the
// previous run ended, looking every 5 s. Steady time only; the wall clock plays no part.
//
// `stopping` is written by the destructor under `mutex`; the worker thread reads it there. The
// destructor also requests `fetchStop`, which abandons a fetch under way.
#pragma once

#include "telmarro/updates/UpdateCheck.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace telmarro::updates
{

class UpdateWorker
{
public:
  static constexpr std::chrono::milliseconds kFirstWaitFixed{4000};
  static constexpr std::int32_t kFirstWaitRandomMs = 6000;
  // How long before the first look the previous run is taken to have ended.
  static constexpr std::chrono::seconds kAssumedPreviousRun{3600};
  static constexpr std::chrono::nanoseconds kInterval{std::chrono::seconds(600)};
  static constexpr std::chrono::milliseconds kLookPause{5000};

  // The worker's steady time and waiting, replaceable so that its schedule can be driven by a
  // test. Empty hooks get the steady clock, a condition-variable wait and a random first wait.
  struct Clock
  {
    // Steady time since an arbitrary origin.
    std::function<std::chrono::nanoseconds()> now;
    // Blocks (with `lock` held on entry and exit) until now() reaches `deadline` or
    // `stopRequested()` turns true; `wake` is notified when stopping is requested.
    std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                       std::chrono::nanoseconds deadline,
                       const std::function<bool()>& stopRequested)>
        waitUntil;
    std::function<std::chrono::milliseconds()> firstWait;
  };

  // [main-thread] Starts the thread at once; no file or network work happens on the calling
  // thread.
  explicit UpdateWorker(std::shared_ptr<UpdateCheck> check, Clock clock = {});
  // [main-thread] Returns at once: ends a pause, and abandons a fetch under way (the check then
  // withdraws its claim).
  ~UpdateWorker();
  UpdateWorker(const UpdateWorker&) = delete;
  UpdateWorker& operator=(const UpdateWorker&) = delete;

  // [any-thread] 4000 ms plus a uniform draw of 0 to 6000 ms from a Mersenne Twister seeded with
  // `seed`.
  static std::chrono::milliseconds firstWaitFor(std::uint32_t seed);

private:
  bool pause(std::chrono::milliseconds length);
  void run() noexcept;
  void runTask() noexcept;

  std::shared_ptr<UpdateCheck> check;
  Clock clock;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::stop_source fetchStop;
  std::thread thread;
};

} // namespace telmarro::updates
