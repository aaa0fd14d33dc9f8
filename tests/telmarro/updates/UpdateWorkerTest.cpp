#include "telmarro/updates/UpdateWorker.h"

#include "tests/support/WaitFor.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using telmarro::testing::CheckHarness;
using telmarro::updates::UpdateCheck;
using telmarro::updates::UpdateWorker;
using Steady = std::chrono::steady_clock;

// Steady time that jumps straight to the end of every pause, up to `limit`; a pause that would
// end later parks the worker until it is stopped.
class FakeSteadyClock
{
public:
  explicit FakeSteadyClock(nanoseconds limit)
      : limit(limit)
  {
  }

  UpdateWorker::Clock clock(std::chrono::milliseconds firstWait)
  {
    UpdateWorker::Clock made;
    made.now = [this]
    {
      return now();
    };
    made.waitUntil = [this](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                            nanoseconds deadline, const std::function<bool()>& stopRequested)
    {
      {
        std::lock_guard guard(mutex);
        if (deadline <= limit)
        {
          time = std::max(time, deadline);
          return;
        }
      }
      parked = true;
      wake.wait(lock, stopRequested);
    };
    made.firstWait = [firstWait]
    {
      return firstWait;
    };
    return made;
  }

  nanoseconds now()
  {
    std::lock_guard guard(mutex);
    return time;
  }

  void advance(nanoseconds by)
  {
    std::lock_guard guard(mutex);
    time += by;
  }

  bool awaitParked()
  {
    return ::tests::waitFor([this] { return parked.load(); });
  }

private:
  std::mutex mutex;
  nanoseconds time{0};
  const nanoseconds limit;
  std::atomic<bool> parked{false};
};

class UpdateWorkerTest : public testing::Test
{
protected:
  // Each run of the task starts with the network question: note when it came.
  std::shared_ptr<UpdateCheck> checkNotingRuns(std::function<nanoseconds()> now,
                                               std::function<void()> during = {})
  {
    auto config = harness.config();
    config.mayUseNetwork = [this, now, during]
    {
      {
        std::lock_guard lock(runsMutex);
        runs.push_back(now());
      }
      if (during)
        during();
      return false;
    };
    return std::make_shared<UpdateCheck>(std::move(config));
  }

  std::vector<nanoseconds> runStarts()
  {
    std::lock_guard lock(runsMutex);
    return runs;
  }

  CheckHarness harness;
  std::mutex runsMutex;
  std::vector<nanoseconds> runs;
};

// With a task that takes 2 s, runs start after the first wait and then 600 s after the previous
// run ended, at the first 5-second look that finds them due.
TEST_F(UpdateWorkerTest, RunsAfterTheFirstWaitAndThenEvery600Seconds)
{
  FakeSteadyClock fake(1300s);
  auto check = checkNotingRuns([&] { return fake.now(); }, [&] { fake.advance(2s); });
  {
    UpdateWorker worker(check, fake.clock(4000ms));
    ASSERT_TRUE(fake.awaitParked());
  }
  EXPECT_EQ(runStarts(), (std::vector<nanoseconds>{4s, 606s, 1208s}));
}

TEST_F(UpdateWorkerTest, ATaskThatThrowsDoesNotEndTheWorker)
{
  FakeSteadyClock fake(700s);
  bool thrown = false;
  auto check = checkNotingRuns([&] { return fake.now(); },
                               [&]
                               {
                                 if (!std::exchange(thrown, true))
                                   throw std::runtime_error("no random device");
                               });
  {
    UpdateWorker worker(check, fake.clock(7000ms));
    ASSERT_TRUE(fake.awaitParked());
  }
  EXPECT_EQ(runStarts(), (std::vector<nanoseconds>{7s, 607s}));
}

TEST_F(UpdateWorkerTest, FirstWaitIsFourToTenSeconds)
{
  std::chrono::milliseconds low = 1h;
  std::chrono::milliseconds high = 0ms;
  for (std::uint32_t seed = 0; seed < 20000; ++seed)
  {
    const auto wait = UpdateWorker::firstWaitFor(seed);
    low = std::min(low, wait);
    high = std::max(high, wait);
  }
  EXPECT_GE(low, 4000ms);
  EXPECT_LT(low, 4010ms);
  EXPECT_LE(high, 10000ms);
  EXPECT_GT(high, 9990ms);
}

// Destroys the worker on another thread: true when that returned within the tests' deadline. A
// destructor that does not return is left behind, so that its test fails instead of hanging.
bool destroyedInTime(std::unique_ptr<UpdateWorker> worker)
{
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread closer(
      [raw = worker.release(), done]
      {
        delete raw;
        *done = true;
      });
  const bool returned = ::tests::waitFor([&] { return done->load(); });
  if (returned)
    closer.join();
  else
    closer.detach();
  return returned;
}

// The worker's waits run on the steady clock as they do without a test's clock; `looks` counts
// how often it reads the time, which it does before each wait.
UpdateWorker::Clock steadyClockCounting(std::atomic<int>& looks, std::chrono::milliseconds first)
{
  UpdateWorker::Clock clock;
  clock.now = [&looks]
  {
    ++looks;
    return Steady::now().time_since_epoch();
  };
  clock.firstWait = [first]
  {
    return first;
  };
  return clock;
}

// A first wait of an hour: destruction ends it at once, far inside the tests' deadline.
TEST_F(UpdateWorkerTest, StoppingDuringTheFirstWaitReturnsAtOnceWithoutARun)
{
  auto check = checkNotingRuns([] { return Steady::now().time_since_epoch(); });
  std::atomic<int> looks{0};
  auto worker = std::make_unique<UpdateWorker>(check, steadyClockCounting(looks, 1h));
  ASSERT_TRUE(::tests::waitFor([&] { return looks.load() > 0; }));
  EXPECT_TRUE(destroyedInTime(std::move(worker))) << "the worker waited out its first wait";
  EXPECT_TRUE(runStarts().empty());
  EXPECT_FALSE(std::filesystem::exists(harness.record()));
}

// The pauses between looks are only seconds long, so here a pause still to come lasts until the
// worker stops (or twice the tests' deadline): only a stop that wakes it lets destruction return
// in time.
TEST_F(UpdateWorkerTest, StoppingDuringAPauseReturnsAtOnce)
{
  auto check = checkNotingRuns([] { return Steady::now().time_since_epoch(); });
  std::atomic<int> looks{0};
  UpdateWorker::Clock clock = steadyClockCounting(looks, 0ms);
  clock.waitUntil = [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                       nanoseconds deadline, const std::function<bool()>& stopRequested)
  {
    if (deadline > Steady::now().time_since_epoch())
      wake.wait_for(lock, 2 * ::tests::kLoadedMachineWait, stopRequested);
  };
  auto worker = std::make_unique<UpdateWorker>(check, clock);
  ASSERT_TRUE(::tests::waitFor([&] { return !runStarts().empty(); }));
  ASSERT_EQ(runStarts().size(), 1u);
  EXPECT_TRUE(destroyedInTime(std::move(worker))) << "the worker waited out its pause";
  EXPECT_EQ(runStarts().size(), 1u);
}

// Destroying the worker while its check fetches tells the fetch to stop: the destructor returns
// without the answer that never comes, and the claim is withdrawn (there was no record before,
// so there is none after).
TEST_F(UpdateWorkerTest, StoppingDuringAFetchAbandonsIt)
{
  std::atomic<bool> fetching{false};
  std::atomic<bool> stopSeen{false};
  auto config = harness.config();
  config.fetch = [&](const std::string&, std::stop_token stop)
  {
    std::mutex mutex;
    std::condition_variable_any answered;
    std::unique_lock lock(mutex);
    fetching = true;
    answered.wait_for(lock, stop, ::tests::kLoadedMachineWait, [] { return false; });
    stopSeen = stop.stop_requested();
    return telmarro::platform::HttpResult{};
  };
  auto check = std::make_shared<UpdateCheck>(std::move(config));
  UpdateWorker::Clock noFirstWait;
  noFirstWait.firstWait = []
  {
    return 0ms;
  };
  auto worker = std::make_unique<UpdateWorker>(check, noFirstWait);
  ASSERT_TRUE(::tests::waitFor([&] { return fetching.load(); }));
  EXPECT_TRUE(std::filesystem::exists(harness.record())) << "the claim comes before the fetch";
  worker.reset();
  EXPECT_TRUE(stopSeen.load());
  EXPECT_FALSE(std::filesystem::exists(harness.record()));
}

// The one check on the real clock: the first run comes 4 to 10 s after construction.
TEST_F(UpdateWorkerTest, TheFirstRealRunComesFourToTenSecondsAfterConstruction)
{
  auto check = checkNotingRuns([] { return Steady::now().time_since_epoch(); });
  const auto constructed = Steady::now().time_since_epoch();
  UpdateWorker worker(check);
  ::tests::waitFor([&] { return !runStarts().empty(); });
  ASSERT_EQ(runStarts().size(), 1u);
  const auto after = runStarts().front() - constructed;
  EXPECT_GE(after, 4s);
  EXPECT_LE(after, 10s + 250ms);
}

} // namespace
