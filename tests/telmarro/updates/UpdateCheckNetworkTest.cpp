#include "telmarro/updates/UpdateCheck.h"
#include "telmarro/updates/UpdateWorker.h"

#include "telmarro/json/Reader.h"
#include "telmarro/json/quote.h"
#include "telmarro/platform/getJson.h"
#include "tests/support/WaitFor.h"
#include "tests/telmarro/platform/FeedServer.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <thread>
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

// Closing an instance while its worker fetches returns at once, whatever the server does (holds
// the request without a word, or sends the answer a byte at a time): with a fetch time-out of an
// hour, the close comes back while the server still holds the request. The record is then what
// it was before that fetch, byte for byte, and the next check is due at once. A second instance,
// with a data directory of its own, fetching from the same server at the same time, carries on
// and stores the feed once the server answers.
TEST(UpdateCheckNetwork, ClosingAbandonsItsOwnFetchAtOnceAndNoOther)
{
  const std::string oldRecord =
      telmarro::testing::recordText(1, telmarro::json::quote(R"({"orvane": {}})"));
  const struct
  {
    const char* route;
    std::optional<std::string> record; // the first instance's record before; none: no file
  } cases[] = {{"/held", oldRecord}, {"/dribble", std::nullopt}};
  for (const auto& c : cases)
  {
    FeedServer server;
    UpdateWorker::Clock noFirstWait;
    noFirstWait.firstWait = []
    {
      return 0ms;
    };
    const auto checkOn = [&](CheckHarness& harness, const char* route)
    {
      Config config = harness.config();
      config.feedUrl = server.url(route);
      config.fetch = [](const std::string& url, std::stop_token stop)
      {
        constexpr std::int32_t kHour = 3600;
        return telmarro::platform::getJson(url, kHour, {}, std::move(stop));
      };
      return std::make_shared<UpdateCheck>(std::move(config));
    };
    CheckHarness closing;
    CheckHarness other;
    if (c.record)
      telmarro::testing::writeWhole(closing.record(), *c.record);
    auto closingCheck = checkOn(closing, c.route);
    auto otherCheck = checkOn(other, "/held");
    auto closingWorker = std::make_unique<UpdateWorker>(closingCheck, noFirstWait);
    auto otherWorker = std::make_unique<UpdateWorker>(otherCheck, noFirstWait);
    const bool bothFetching = server.awaitRequests(2, ::tests::kLoadedMachineWait);

    std::atomic<bool> closed{false};
    std::thread closer(
        [&]
        {
          closingWorker.reset();
          closingCheck.reset();
          closed = true;
        });
    const bool closedWhileHeld = ::tests::waitFor([&] { return closed.load(); });
    const bool recordAsBefore = c.record
                                    ? telmarro::testing::readWhole(closing.record()) == *c.record
                                    : !std::filesystem::exists(closing.record());
    EXPECT_TRUE(server.release()) << c.route;
    closer.join();
    EXPECT_TRUE(bothFetching) << c.route;
    EXPECT_TRUE(closedWhileHeld) << c.route << ": closing waited for the server";
    EXPECT_TRUE(recordAsBefore) << c.route;

    EXPECT_TRUE(::tests::waitFor([&] { return !otherCheck->readRecord().feed.empty(); }))
        << c.route << ": the other instance's fetch did not carry on";
    otherWorker.reset();
    otherCheck->reload();
    {
      std::lock_guard lock(otherCheck->mutex);
      EXPECT_EQ(otherCheck->notice, (Notice{"0.5.0", "https://telmarro.example/orvane"}));
    }
    closing.make()->checkIfDue();
    EXPECT_EQ(closing.fetches, 1) << c.route << ": the abandoned fetch counted as one";
  }
}

} // namespace
