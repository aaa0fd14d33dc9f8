// A sender's run and stop in every order that matters, with a stand-in sender whose thread serves
// its run until it is no longer current and then plays out for as long as the test holds it: the
// state shown after each order, which runs the thread served, how many threads started, and that
// a run that has ended never publishes again.
#include "orvane/stream/SenderLifecycle.h"

#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orvane::stream
{
namespace
{

using ::tests::waitFor;
using Stopping = SenderLifecycle::Stopping;

enum Shown
{
  kStopped,
  kStarting,
  kServing,
  kStartFailed,
};

enum Step
{
  kRun,
  kStop,
  kHoldPlayOut, // the next play-out lasts until kReleasePlayOut
  kReleasePlayOut,
  kAwaitServing, // the thread serves the latest run
  kAwaitPlayingOut,
  kAwaitEnded,     // the thread has returned
  kExpectEnded,    // the thread has returned already, without waiting
  kExpectStarting, // the state the run starts with, at once (while the thread is held)
  kFailStarts,     // the thread starter throws from here on
  kAllowStarts,
  kAdvanceHalfRetry, // the clock moves by half the retry time
  kThrowInBody,      // the body of the next run throws as it begins
  kDestroy, // on another thread; ends the steps: the destruction must wait for the play-out
};

// A stand-in sender: its state, the runs its thread served, and the lifecycle under test.
class StandInSender
{
public:
  explicit StandInSender(Stopping stopping)
      : lifecycle(std::make_unique<SenderLifecycle>(
            mutex, input, stopping, [this] { return now.load(); },
            SenderLifecycle::Hooks{
                .body = [this](uint64_t session) { body(session); },
                .starting =
                    [this]
                {
                  state = kStarting;
                  ++runsBegun;
                },
                .stopped =
                    [this](bool afterFailedStart)
                {
                  state = kStopped;
                  stoppedAfterFailedStart = afterFailedStart;
                },
                .startFailed =
                    [this](const std::string& reason)
                {
                  state = kStartFailed;
                  problem = reason;
                },
            }))
  {
    self = lifecycle.get();
    lifecycle->setThreadStarter(
        [this](std::function<void()> body)
        {
          ++starts;
          if (failStarts)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
          return std::thread(std::move(body));
        });
  }

  ~StandInSender()
  {
    hold(false);
    lifecycle.reset();
  }
  StandInSender(const StandInSender&) = delete;
  StandInSender& operator=(const StandInSender&) = delete;

  void hold(bool held)
  {
    const std::lock_guard lock(playOutMutex);
    holdPlayOut = held;
    playOutChanged.notify_all();
  }
  // Under the sender's mutex, as the editor reads.
  int shown()
  {
    const std::lock_guard lock(mutex);
    return state;
  }
  std::vector<uint64_t> servedRuns()
  {
    const std::lock_guard lock(mutex);
    return served;
  }
  // The thread serves the latest run that began.
  bool servesTheLatestRun()
  {
    const std::lock_guard lock(mutex);
    return !served.empty() && served.back() == runsBegun && state == kServing;
  }

  std::mutex mutex;
  FeedInput input;
  std::atomic<double> now{0.0};
  int state = kStopped; // guarded by mutex
  std::string problem;  // guarded by mutex
  bool stoppedAfterFailedStart = false;
  std::vector<uint64_t> served; // guarded by mutex: each run the thread began to serve
  uint64_t runsBegun = 0;       // guarded by mutex
  std::atomic<int> starts{0};
  std::atomic<bool> failStarts{false};
  std::atomic<bool> throwInBody{false};
  std::atomic<int> latePublishes{0};
  std::atomic<int> playOuts{0};
  std::atomic<bool> playingOut{false};
  std::atomic<bool> inBody{false};
  std::atomic<bool> everReturned{false};
  std::mutex playOutMutex;
  std::condition_variable playOutChanged;
  bool holdPlayOut = false; // guarded by playOutMutex
  std::unique_ptr<SenderLifecycle> lifecycle;
  // The lifecycle for its thread, which ends before the lifecycle has gone.
  SenderLifecycle* self = nullptr;

private:
  void body(uint64_t session)
  {
    inBody = true;
    const bool published = self->publish(session,
                                         [&]
                                         {
                                           state = kServing;
                                           served.push_back(session);
                                         });
    if (throwInBody.exchange(false))
    {
      inBody = false;
      everReturned = true;
      throw std::runtime_error("failed turn");
    }
    // The turns of a sender: each looks whether its run is still current.
    while (published && self->current(session))
      std::this_thread::sleep_for(FeedPump::kTurn);
    {
      std::unique_lock lock(playOutMutex);
      ++playOuts;
      playingOut = true;
      playOutChanged.wait(lock, [this] { return !holdPlayOut; });
      playingOut = false;
    }
    // What the run would publish at the end of its play-out: it has ended, so nothing shows.
    if (self->publish(session, [&] { state = kServing; }))
      ++latePublishes;
    inBody = false;
    everReturned = true;
  }
};

struct Expected
{
  int shown;
  bool running;
  int starts;
  std::vector<uint64_t> served;
  bool inputOpen;
};

struct Order
{
  const char* name;
  Stopping stopping;
  std::vector<Step> steps;
  Expected expected;
};

// Runs `steps`; false (with the step's failure recorded) when a wait ran out.
void play(StandInSender& sender, const std::vector<Step>& steps)
{
  for (const Step step : steps)
  {
    switch (step)
    {
    case kRun:
      sender.lifecycle->run();
      break;
    case kStop:
      sender.lifecycle->stop();
      EXPECT_NE(sender.shown(), kServing) << "a stopped sender still shows its run";
      EXPECT_FALSE(sender.input.isOpen());
      break;
    case kHoldPlayOut:
      sender.hold(true);
      break;
    case kReleasePlayOut:
      sender.hold(false);
      break;
    case kAwaitServing:
      ASSERT_TRUE(waitFor([&] { return sender.servesTheLatestRun(); }))
          << "the thread never served the latest run";
      break;
    case kAwaitPlayingOut:
      ASSERT_TRUE(waitFor([&] { return sender.playingOut.load(); })) << "no play-out began";
      break;
    case kAwaitEnded:
      ASSERT_TRUE(waitFor([&] { return sender.everReturned.load() && !sender.inBody.load(); }))
          << "the thread never ended its run";
      break;
    case kExpectEnded:
      EXPECT_TRUE(sender.everReturned.load() && !sender.inBody.load())
          << "the stop returned while the thread still ran";
      break;
    case kExpectStarting:
      EXPECT_EQ(sender.shown(), kStarting) << "the run did not show its starting state at once";
      break;
    case kFailStarts:
      sender.failStarts = true;
      break;
    case kAllowStarts:
      sender.failStarts = false;
      break;
    case kAdvanceHalfRetry:
      sender.now = sender.now.load() + SenderLifecycle::kRetrySeconds / 2;
      break;
    case kThrowInBody:
      sender.throwInBody = true;
      break;
    case kDestroy:
    {
      std::atomic<bool> destroyed{false};
      std::thread destroying(
          [&]
          {
            sender.lifecycle.reset();
            destroyed = true;
          });
      // The destruction cannot end before the play-out it waits for.
      EXPECT_TRUE(sender.playingOut.load() || !sender.holdPlayOut);
      sender.hold(false);
      destroying.join();
      EXPECT_TRUE(destroyed.load());
      EXPECT_TRUE(sender.everReturned.load() && !sender.inBody.load())
          << "the destruction returned while the thread still ran";
      return;
    }
    }
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

TEST(SenderLifecycle, EveryOrderOfRunAndStopEndsInTheStateItShows)
{
  const Stopping playsOut = Stopping::kPlaysOut;
  const Stopping waits = Stopping::kWaits;
  const Order orders[] = {
      {"run", playsOut, {kRun, kAwaitServing}, {kServing, true, 1, {1}, true}},
      {"runs while running change nothing",
       playsOut,
       {kRun, kAwaitServing, kRun, kRun},
       {kServing, true, 1, {1}, true}},
      {"run, stop: stopped at once, the thread plays out and ends",
       playsOut,
       {kHoldPlayOut, kRun, kAwaitServing, kStop, kAwaitPlayingOut, kReleasePlayOut, kAwaitEnded},
       {kStopped, false, 1, {1}, false}},
      {"a stop that waits returns once the thread has ended",
       waits,
       {kRun, kAwaitServing, kStop, kExpectEnded},
       {kStopped, false, 1, {1}, false}},
      {"run during play-out: shown at once, the same thread takes it up",
       playsOut,
       {kHoldPlayOut, kRun, kAwaitServing, kStop, kAwaitPlayingOut, kRun, kExpectStarting,
        kReleasePlayOut, kAwaitServing},
       {kServing, true, 1, {1, 2}, true}},
      {"stop during play-out: the next run is never served",
       playsOut,
       {kHoldPlayOut, kRun, kAwaitServing, kStop, kAwaitPlayingOut, kRun, kStop, kReleasePlayOut,
        kAwaitEnded},
       {kStopped, false, 1, {1}, false}},
      {"stops and runs during play-out: only the latest run is served",
       playsOut,
       {kHoldPlayOut, kRun, kAwaitServing, kStop, kAwaitPlayingOut, kRun, kStop, kRun,
        kReleasePlayOut, kAwaitServing},
       {kServing, true, 1, {1, 3}, true}},
      {"a run after the thread ended starts another",
       playsOut,
       {kRun, kAwaitServing, kStop, kAwaitEnded, kRun, kAwaitServing},
       {kServing, true, 2, {1, 2}, true}},
      {"destruction during play-out waits for it",
       playsOut,
       {kHoldPlayOut, kRun, kAwaitServing, kStop, kAwaitPlayingOut, kDestroy},
       {kStopped, false, 1, {1}, false}},
      {"destruction while running stops and waits",
       playsOut,
       {kRun, kAwaitServing, kDestroy},
       {kStopped, false, 1, {1}, false}},
      {"a thread that cannot start shows it and the run ends",
       playsOut,
       {kFailStarts, kRun},
       {kStartFailed, false, 1, {}, false}},
      {"no new thread within the retry time, one after it",
       playsOut,
       {kFailStarts, kRun, kAllowStarts, kAdvanceHalfRetry, kRun, kAdvanceHalfRetry, kRun,
        kAwaitServing},
       {kServing, true, 2, {2}, true}},
      {"a stop after a failed start ends it and the next run tries at once",
       waits,
       {kFailStarts, kRun, kStop, kRun},
       {kStartFailed, false, 2, {}, false}},
      {"a run during play-out needs no new thread",
       playsOut,
       {kHoldPlayOut, kRun, kAwaitServing, kStop, kAwaitPlayingOut, kFailStarts, kRun,
        kExpectStarting, kAllowStarts, kReleasePlayOut, kAwaitServing},
       {kServing, true, 1, {1, 2}, true}},
      {"a body that throws ends the thread; a stop and a run start it again",
       waits,
       {kThrowInBody, kRun, kAwaitEnded, kStop, kRun, kAwaitServing},
       {kServing, true, 2, {1, 2}, true}},
  };
  for (const Order& order : orders)
  {
    SCOPED_TRACE(order.name);
    StandInSender sender(order.stopping);
    play(sender, order.steps);
    if (::testing::Test::HasFatalFailure())
      return;
    const Expected& e = order.expected;
    EXPECT_EQ(sender.shown(), e.shown);
    EXPECT_EQ(sender.starts.load(), e.starts);
    EXPECT_EQ(sender.servedRuns(), e.served);
    EXPECT_EQ(sender.input.isOpen(), e.inputOpen);
    EXPECT_EQ(sender.latePublishes.load(), 0) << "a run that had ended published";
    if (sender.lifecycle)
    {
      EXPECT_EQ(sender.lifecycle->running(), e.running);
    }
    if (e.shown == kStartFailed)
    {
      EXPECT_FALSE(sender.problem.empty());
    }
  }
}

// The problem text a failed start leaves is the system's reason, and the stop after it says so
// to the sender (which may then clear a problem of its own).
TEST(SenderLifecycle, AFailedStartGivesTheReasonAndItsStopSaysSo)
{
  StandInSender sender(Stopping::kPlaysOut);
  sender.failStarts = true;
  sender.lifecycle->run();
  EXPECT_EQ(sender.problem,
            std::make_error_code(std::errc::resource_unavailable_try_again).message());
  sender.lifecycle->stop();
  EXPECT_TRUE(sender.stoppedAfterFailedStart);
  sender.failStarts = false;
  sender.lifecycle->run();
  ASSERT_TRUE(waitFor([&] { return sender.shown() == kServing; }));
  sender.lifecycle->stop();
  EXPECT_FALSE(sender.stoppedAfterFailedStart);
}

} // namespace
} // namespace orvane::stream
