/*
 * Checks the defaults of Settings and its equality. Each connection or stream field changed alone,
 * including changes of letter case only in host and stream id, must make the records unequal in
 * both orders of comparison. A different service name alone leaves them equal.
 */
#include "orvane/srt/Settings.h"

#include <functional>
#include <gtest/gtest.h>

namespace orvane::srt
{
namespace
{

TEST(Settings, DefaultsAreACallerSendingAacToPort9000)
{
  const Settings s;
  EXPECT_EQ(s.mode, 0);
  EXPECT_EQ(s.codec, 0);
  EXPECT_EQ(s.host, "");
  EXPECT_EQ(s.port, 9000);
  EXPECT_EQ(s.latency, 200);
  EXPECT_EQ(s.streamId, "");
  EXPECT_EQ(s.passphrase, "");
  EXPECT_EQ(s.bitrate, 0);
  EXPECT_EQ(s.serviceName, "Orvane");
}

// Every field that shapes the connection or the stream makes records unequal; only the service
// name may differ between equal records.
TEST(Settings, EqualityComparesEveryFieldButTheServiceName)
{
  Settings base;
  base.host = "example";
  base.streamId = "feed";
  // Each entry changes one field of a copy of base, and the name labels the failing case.
  const std::pair<const char*, std::function<void(Settings&)>> changes[] = {
      {"mode",
       [](Settings& s)
       {
         s.mode = 1;
       }},
      {"codec",
       [](Settings& s)
       {
         s.codec = 1;
       }},
      {"host case",
       [](Settings& s)
       {
         // Only the letter case differs, so the comparison must be case sensitive.
         s.host = "Example";
       }},
      {"port",
       [](Settings& s)
       {
         s.port = 9001;
       }},
      {"latency",
       [](Settings& s)
       {
         s.latency = 120;
       }},
      {"stream id case",
       [](Settings& s)
       {
         s.streamId = "Feed";
       }},
      {"passphrase",
       [](Settings& s)
       {
         s.passphrase = "0123456789";
       }},
      {"bit rate",
       [](Settings& s)
       {
         s.bitrate = 128;
       }},
  };
  for (const auto& [name, change] : changes)
  {
    Settings other = base;
    change(other);
    // Both orders are checked, so an operator== that treats its two sides differently fails.
    EXPECT_FALSE(other == base) << name;
    EXPECT_FALSE(base == other) << name;
  }
  Settings renamed = base;
  renamed.serviceName = "Studio B";
  EXPECT_TRUE(renamed == base);
}

} // namespace
} // namespace orvane::srt
