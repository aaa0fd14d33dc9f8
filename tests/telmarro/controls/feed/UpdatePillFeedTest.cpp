// The update pill fed by an update check that fetches a loopback feed over HTTP.
#include "telmarro/controls/UpdatePillControl.h"

#include "tests/telmarro/controls/PillFixture.h"
#include "tests/telmarro/platform/FeedServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using telmarro::testing::FeedServer;
using telmarro::testing::FeedServerOptions;
using telmarro::testing::PillFixture;

class UpdatePillFeed : public PillFixture
{
protected:
  // Points the check at a loopback feed offering `version` and runs the worker's task once.
  void fetchFrom(const std::string& version)
  {
    FeedServerOptions options;
    options.version = version;
    FeedServer server(options);
    auto config = harness.config();
    config.fetch = nullptr;
    config.feedUrl = server.url("/feed");
    check = std::make_unique<telmarro::updates::UpdateCheck>(std::move(config));
    harness.now += telmarro::updates::kCheckIntervalSeconds;
    check->checkIfDue();
    check->reload();
    ASSERT_EQ(server.requests().size(), 1u);
  }
};

TEST_F(UpdatePillFeed, ANewerVersionOnTheFeedShowsThePillThatOpensTheMakersPage)
{
  fetchFrom("0.5.0");
  attach();
  g.OnFrame();
  EXPECT_EQ(pill->labelText(), "0.5.0 AVAILABLE");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves.back(), pill->visiblePill());
  g.OnMouseDown(pill->visiblePill().MW(), pill->visiblePill().MH(), {});
  EXPECT_EQ(responder.openedUrls(), std::vector<std::string>{"https://telmarro.example/orvane"});
}

TEST_F(UpdatePillFeed, TheRunningVersionOnTheFeedShowsNothing)
{
  fetchFrom("0.4.2");
  attach();
  g.OnFrame();
  EXPECT_TRUE(pill->visiblePill().Empty());
  EXPECT_TRUE(moves.empty());
}

} // namespace
