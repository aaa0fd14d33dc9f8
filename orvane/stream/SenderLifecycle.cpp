#include "orvane/stream/SenderLifecycle.h"

#include <exception>

namespace orvane::stream
{

namespace
{

constexpr const char* kUnknownReason = "unknown error";

} // namespace

SenderLifecycle::SenderLifecycle(std::mutex& mutex, FeedInput& input, Stopping stopping,
                                 Clock clock, Hooks hooks)
    : mMutex(mutex)
    , mInput(input)
    , mStopping(stopping)
    , mClock(std::move(clock))
    , mHooks(std::move(hooks))
    , mThreadStarter([](std::function<void()> body) { return std::thread(std::move(body)); })
{
}

SenderLifecycle::~SenderLifecycle()
{
  stop();
  awaitStopped();
}

void SenderLifecycle::run()
{
  if (mRunning.load(std::memory_order_relaxed))
    return;
  if (mStartFailedAt >= 0.0 && mClock() - mStartFailedAt < kRetrySeconds)
    return;
  try
  {
    mInput.open();
  }
  catch (const std::exception& error)
  {
    // Nothing started: a thread still playing the last stream out stays as it is.
    failStart(error.what(), false);
    return;
  }

  bool carriesOn = false;
  uint64_t session = 0;
  {
    const std::lock_guard lock(mMutex);
    session = mSession.load(std::memory_order_relaxed) + 1;
    mSession.store(session, std::memory_order_relaxed);
    mRunning.store(true, std::memory_order_relaxed);
    mHooks.starting();
    carriesOn = mThreadActive;
    mThreadActive = true;
  }
  mStartFailedAt = -1.0;
  // A thread still playing the last stream out takes this run up once it is done.
  if (carriesOn)
    return;
  // Otherwise the last thread (if any) has left its loop and returns at once.
  if (mThread.joinable())
    mThread.join();
  try
  {
    mThread = mThreadStarter([this, session] { threadMain(session); });
  }
  catch (const std::exception& error)
  {
    failStart(error.what(), true);
  }
  catch (...)
  {
    failStart(kUnknownReason, true);
  }
}

void SenderLifecycle::failStart(const std::string& reason, bool runStarted)
{
  mInput.close();
  mStartFailedAt = mClock();
  const std::lock_guard lock(mMutex);
  if (runStarted)
  {
    // No thread took the run up: none is active now.
    mRunning.store(false, std::memory_order_relaxed);
    mThreadActive = false;
  }
  mHooks.startFailed(reason);
}

void SenderLifecycle::stop()
{
  if (!mRunning.load(std::memory_order_relaxed))
  {
    // A thread that could not start left a state of the lifecycle's own; stopping ends it as it
    // ends any state, and the next run may try at once.
    if (mStartFailedAt >= 0.0)
    {
      mStartFailedAt = -1.0;
      const std::lock_guard lock(mMutex);
      mHooks.stopped(true);
    }
    return;
  }
  mInput.close();
  {
    // From here on the thread publishes nothing of this run.
    const std::lock_guard lock(mMutex);
    mRunning.store(false, std::memory_order_relaxed);
    mHooks.stopped(false);
  }
  if (mStopping == Stopping::kWaits)
    awaitStopped();
}

void SenderLifecycle::awaitStopped()
{
  if (!mRunning.load(std::memory_order_relaxed) && mThread.joinable())
    mThread.join();
}

void SenderLifecycle::setThreadStarter(ThreadStarter starter)
{
  awaitStopped();
  mThreadStarter = std::move(starter);
}

void SenderLifecycle::threadMain(uint64_t session)
{
  for (;;)
  {
    try
    {
      mHooks.body(session);
    }
    catch (...)
    {
      // The body reports its own failures; the bookkeeping below must still run.
    }
    // The body returned because the sender was stopped, or started again while it played the
    // stream out, or because it failed; only a newer run carries on.
    const std::lock_guard lock(mMutex);
    const uint64_t latest = mSession.load(std::memory_order_relaxed);
    if (!mRunning.load(std::memory_order_relaxed) || latest == session)
    {
      mThreadActive = false;
      return;
    }
    session = latest;
  }
}

} // namespace orvane::stream
