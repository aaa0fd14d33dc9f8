#include "telmarro/updates/UpdateCheck.h"
#include "telmarro/updates/UpdateWorker.h"

#include "telmarro/json/Reader.h"
#include "telmarro/platform/getJson.h"
#include "tests/telmarro/platform/FeedServer.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using telmarro::testing::CheckHarness;
using telmarro::testing::FeedServer;
using telmarro::testing::FeedServerOptions;
using telmarro::updates::Config;
using telmarro::updates::Notice;
using telmarro::updates::UpdateCheck;
using telmarro::updates::UpdateWorker;

// The production hooks (system clock, libcurl, permission) against a loopback feed.
Config realConfig(CheckHarness& harness, const std::string& feedUrl)
{
  Config config = harness.config();
  config.now = nullptr;
  config.fetch = nullptr;
  config.mayUseNetwork = nullptr;
  config.feedUrl = feedUrl;
  return config;
}

TEST(UpdateCheckNetwork, TheClaimIsOnDiskWhileTheFeedIsFetched)
{
  CheckHarness harness;
  FeedServerOptions options;
  options.record = harness.record().string();
  FeedServer server(options);
  auto config = harness.config();
  config.fetch = nullptr;
  config.feedUrl = server.url("/feed");
  UpdateCheck check(std::move(config));

  check.checkIfDue();

  const std::string feed = check.readRecord().feed;
  telmarro::json::detail::Reader reader{&feed};
  const auto parsed = reader.document();
  ASSERT_TRUE(parsed) << feed;
  EXPECT_EQ(parsed->string("seen_record"),
            "{\"version\":1,\"checked_at\":1700000000,\"feed\":\"\"}\n");
  check.reload();
  std::lock_guard lock(check.mutex);
  EXPECT_EQ(check.notice, (Notice{"0.5.0", "https://telmarro.example/orvane"}));
}

// Processes that share a data directory and all find the check due at the same moment fetch the
// feed once between them; a second round inside the 600 seconds fetches nothing.
TEST(UpdateCheckNetwork, SeveralProcessesFetchOncePerInterval)
{
  constexpr int kProcesses = 8;
  CheckHarness harness;
  FeedServer server;
  const Config config = realConfig(harness, server.url("/feed"));

  for (int round = 0; round < 2; ++round)
  {
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i)
    {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0)
      {
        ::close(start[1]);
        char go = 0;
        int status = ::read(start[0], &go, 1) == 1 ? 0 : 1;
        try
        {
          UpdateCheck(config).checkIfDue();
        }
        catch (...)
        {
          status = 1;
        }
        ::_exit(status);
      }
      children.push_back(pid);
    }
    ::close(start[0]);
    const std::string go(kProcesses, 'g');
    EXPECT_EQ(::write(start[1], go.data(), go.size()), kProcesses);
    ::close(start[1]);
    for (pid_t child : children)
    {
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(server.requests().size(), 1u) << "round " << round;
  }
  UpdateCheck reader(config);
  std::lock_guard lock(reader.mutex);
  EXPECT_TRUE(reader.notice);
}

// Closing an instance while its worker waits on a server that never answers returns once the
// fetch's own 8-second time-out ends it, well inside 13 seconds.
TEST(UpdateCheckNetwork, ClosingDuringAHangingFetchIsBounded)
{
  CheckHarness harness;
  FeedServer server;
  auto check = std::make_shared<UpdateCheck>(realConfig(harness, server.url("/hang")));
  UpdateWorker::Clock noFirstWait;
  noFirstWait.firstWait = []
  {
    return 0ms;
  };
  auto worker = std::make_unique<UpdateWorker>(check, noFirstWait);
  ASSERT_TRUE(server.awaitRequests(1, 5s));

  const auto start = std::chrono::steady_clock::now();
  worker.reset();
  check.reset();
  const auto closing = std::chrono::steady_clock::now() - start;
  EXPECT_LT(closing, std::chrono::seconds(telmarro::updates::kFetchTimeoutSeconds +
                                          telmarro::platform::kBackstopSeconds));
  EXPECT_EQ(harness.make()->readRecord().feed, "");
}

} // namespace
