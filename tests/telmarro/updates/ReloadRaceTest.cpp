#include "telmarro/updates/UpdateCheck.h"

#include "telmarro/json/quote.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using telmarro::testing::CheckHarness;
using telmarro::testing::recordText;

// A reload that read the record before the check was switched off finishes after the switch's own
// reload: its older result must not bring the notice back. The record is a FIFO, so the early
// reload stays inside its read until the test writes the record.
TEST(ReloadRace, AnOlderReloadDoesNotOverwriteANewerState)
{
  CheckHarness harness;
  auto check = harness.make();
  ASSERT_EQ(::mkfifo(harness.record().c_str(), 0600), 0);

  std::thread early([&] { check->reload(); });
  int writer = -1;
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while ((writer = ::open(harness.record().c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
         std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(1ms);
  ASSERT_GE(writer, 0);

  check->setEnabled(false);
  std::int32_t generationOff = 0;
  {
    std::lock_guard lock(check->mutex);
    generationOff = check->generation;
  }

  const std::string feed = R"({"orvane": {"version": "0.5.0", "page": "/o"}})";
  const std::string text = recordText(harness.now, telmarro::json::quote(feed));
  EXPECT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(writer);
  early.join();

  std::lock_guard lock(check->mutex);
  EXPECT_FALSE(check->enabled);
  EXPECT_FALSE(check->notice);
  EXPECT_EQ(check->generation, generationOff);
}

} // namespace
