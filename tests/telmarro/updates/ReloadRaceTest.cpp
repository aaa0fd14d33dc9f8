#include "telmarro/updates/UpdateCheck.h"

#include "telmarro/json/quote.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{

using telmarro::testing::CheckHarness;
using telmarro::testing::recordText;

// A reload that read the record before the check was switched off finishes after the switch's own
// reload: its older result must not bring the notice back. The record reader holds the early
// reload inside its read until the switch's reload is done.
TEST(ReloadRace, AnOlderReloadDoesNotOverwriteANewerState)
{
  CheckHarness harness;
  auto check = harness.make();
  const std::string feed = R"({"orvane": {"version": "0.5.0", "page": "/o"}})";
  const std::string text = recordText(harness.now, telmarro::json::quote(feed));
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  check->setRecordReader(
      [&, released](const std::filesystem::path&)
      {
        entered.set_value();
        released.wait();
        return std::optional<std::string>(text);
      });

  std::thread early([&] { check->reload(); });
  entered.get_future().wait();
  check->setEnabled(false);
  std::int32_t generationOff = 0;
  {
    std::lock_guard lock(check->mutex);
    generationOff = check->generation;
  }
  release.set_value();
  early.join();

  std::lock_guard lock(check->mutex);
  EXPECT_FALSE(check->enabled);
  EXPECT_FALSE(check->notice);
  EXPECT_EQ(check->generation, generationOff);
}

} // namespace
