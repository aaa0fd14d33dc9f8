// One sender's run and stop: its thread, run flag, session and start retry, and the gate through
// which each of its states is published under the sender's mutex. [main-thread] unless stated.
#pragma once

#include "orvane/stream/FeedInput.h"
#include "orvane/stream/FeedPump.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvane::stream
{

class SenderLifecycle
{
public:
  enum class Stopping
  {
    kWaits,    // stop returns once the thread has ended
    kPlaysOut, // stop returns at once; the thread ends (or takes up the next run) on its own
  };

  // No new thread is tried for this long after one could not start, unless a stop comes between.
  static constexpr double kRetrySeconds = 2.0;

  using Clock = FeedPump::Clock;
  // Starts `body` on a new thread; may throw std::system_error like std::thread.
  using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

  // The sender's side. Every function but `body` is called with the sender's mutex held and may
  // only copy or assign there; none may throw, but for std::bad_alloc from `startFailed`, which
  // comes last, once the run has ended.
  struct Hooks
  {
    // [sender-thread] One run, known by its session; returns once current(session) is false.
    std::function<void(uint64_t session)> body;
    // The state a run starts with, shown before its thread takes it up.
    std::function<void()> starting;
    // The stopped state; `afterFailedStart` when the thread of the last run could not start.
    std::function<void(bool afterFailedStart)> stopped;
    // The thread could not start, for `reason` (the system's text).
    std::function<void(const std::string& reason)> startFailed;
  };

  // `mutex` is the sender's, guarding the state the hooks write; `input` is opened by each run
  // and closed by each stop. Nothing here outlives the sender: it stops and waits first.
  SenderLifecycle(std::mutex& mutex, FeedInput& input, Stopping stopping, Clock clock, Hooks hooks);
  ~SenderLifecycle();
  SenderLifecycle(const SenderLifecycle&) = delete;
  SenderLifecycle& operator=(const SenderLifecycle&) = delete;

  // Starts a run unless one is running (or the last start failed less than kRetrySeconds ago):
  // opens the input, shows the starting state, and hands the run to the thread that still plays
  // the last one out, else starts a thread. Never waits for a running thread.
  void run();
  // Ends the run: closes the input and shows the stopped state at once; from here on nothing of
  // that run is published. Waits for the thread when so made. After a failed start it only shows
  // the stopped state, and the next run may try at once.
  void stop();
  // Joins a stopped sender's thread once it has played its stream out.
  void awaitStopped();
  // Sets the thread starter; waits for a stopped thread first.
  void setThreadStarter(ThreadStarter starter);

  // [any-thread]
  bool running() const { return mRunning.load(std::memory_order_relaxed); }
  // [any-thread] The run `session` has not been stopped or followed by another.
  bool current(uint64_t session) const
  {
    return mRunning.load(std::memory_order_relaxed) &&
           mSession.load(std::memory_order_relaxed) == session;
  }

  // [sender-thread] Calls `write` under the sender's mutex while `session` is current; true when
  // it did. A stopped or superseded run can thus never overwrite what a later one shows.
  template <typename Write>
  bool publish(uint64_t session, Write&& write)
  {
    const std::lock_guard lock(mMutex);
    if (!current(session))
      return false;
    write();
    return true;
  }

private:
  void threadMain(uint64_t session);
  // `runStarted`: the run was begun (and shown) before its thread could not start.
  void failStart(const std::string& reason, bool runStarted);

  std::mutex& mMutex;
  FeedInput& mInput;
  const Stopping mStopping;
  const Clock mClock;
  const Hooks mHooks;
  ThreadStarter mThreadStarter;
  std::thread mThread;
  std::atomic<bool> mRunning{false}; // written by run and stop under mMutex
  std::atomic<uint64_t> mSession{0}; // raised by each run that starts; under mMutex
  bool mThreadActive = false;        // guarded by mMutex: a thread runs or plays a stream out
  double mStartFailedAt = -1.0;      // main thread: when the thread last failed to start
};

} // namespace orvane::stream
