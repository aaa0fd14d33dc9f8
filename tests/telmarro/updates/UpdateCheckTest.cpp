/*
 * Drives UpdateCheck through CheckHarness, whose scripted clock, fetch and network hooks let each
 * test fix the time, the answer and what happens during the fetch. The tests cover the
 * claim-then-fetch order of checkIfDue, the 600-second due rule, which answers replace the stored
 * feed, and how a stop withdraws the claim. They also cover the updates-off switch and the
 * version, page and feed-shape rules that decide the notice. Others cover record parsing,
 * writeFile and readFile, environment overrides, defaults and a missing data folder. Most cases
 * write a record and then build a fresh instance, because the notice comes from the record at
 * construction or on reload.
 */
#include "telmarro/updates/UpdateCheck.h"

#include "telmarro/json/quote.h"
#include "telmarro/updates/dataDirectory.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace
{

using telmarro::json::quote;
using telmarro::testing::CheckHarness;
using telmarro::testing::readWhole;
using telmarro::testing::recordText;
using telmarro::testing::writeWhole;
using telmarro::updates::Notice;
using telmarro::updates::UpdateCheck;

// Offers 0.5.0, newer than the harness's 0.4.2. The notice URL is the fixed base followed by the
// page, here /orvane.
const std::string kFeed = R"({"orvane": {"version": "0.5.0", "page": "/orvane"}})";

// Quotes both values, so cases with odd bytes or spaces still make a valid JSON feed.
std::string feedOffering(const std::string& version, const std::string& page)
{
  return "{\"orvane\": {\"version\": " + quote(version) + ", \"page\": " + quote(page) + "}}";
}

class UpdateCheckTest : public testing::Test
{
protected:
  void answerWith(std::int32_t status, const std::string& body)
  {
    harness.answer.status = status;
    harness.answer.body = body;
  }

  // Reads the notice under the check's own mutex, the lock that guards its state.
  std::optional<Notice> noticeOf(UpdateCheck& check)
  {
    std::lock_guard lock(check.mutex);
    return check.notice;
  }

  CheckHarness harness;
};

TEST_F(UpdateCheckTest, ClaimsBeforeFetchingThenStoresTheFeed)
{
  auto check = harness.make();
  std::string seenDuringFetch;
  // Snapshots the record while the fetch is in progress. It must already hold the claim, with
  // checked_at set to now and an empty feed.
  harness.duringFetch = [&]
  {
    seenDuringFetch = readWhole(harness.record());
  };
  answerWith(200, kFeed);

  check->checkIfDue();

  EXPECT_EQ(harness.fetches, 1);
  EXPECT_EQ(harness.fetchedUrl, "http://127.0.0.1:9/updates.json");
  EXPECT_EQ(seenDuringFetch, "{\"version\":1,\"checked_at\":1700000000,\"feed\":\"\"}\n");
  EXPECT_EQ(readWhole(harness.record()), recordText(1700000000, quote(kFeed)));
  // checkIfDue only stores the feed. The notice appears only after reload reads the record.
  EXPECT_EQ(noticeOf(*check), std::nullopt);
  check->reload();
  EXPECT_EQ(noticeOf(*check), (Notice{"0.5.0", "https://telmarro.example/orvane"}));
}

// Whether a record claimed at `checkedAt` (as the file writes it) makes a check at 1700000000 due.
TEST_F(UpdateCheckTest, DueAfter600SecondsOrWhenTheClockWentBack)
{
  // Now is 1700000000. 1699999401 is 599 seconds back, so not due; 1699999400 is 600 back, so due.
  // A time ahead of now, such as 1700000001, counts as the clock going back and is due, while
  // exactly now is not. Fractions, strings and out-of-range or extreme values are all due.
  const struct
  {
    std::string checkedAt;
    bool due;
  } cases[] = {
      {"1699999401", false},
      {"1699999400", true},
      {"1700000000", false},
      {"1700000001", true},
      {"0", true},
      {"1699999400.5", true},
      {"\"1700000000\"", true},
      {"1e400", true},
      {"-1e400", true},
      {"1e300", true},
      {"9223372036854775807", true},
      {"-9223372036854775808", true},
      {"-9223372036854775807", true},
  };
  for (const auto& c : cases)
  {
    writeWhole(harness.record(),
               "{\"version\":1,\"checked_at\":" + c.checkedAt + ",\"feed\":\"\"}");
    // Reset per case, because each case writes a fresh record and builds a fresh instance.
    harness.fetches = 0;
    harness.make()->checkIfDue();
    EXPECT_EQ(harness.fetches == 1, c.due) << c.checkedAt;
  }
}

// Only a 200 answer whose body is a JSON object of at most 65536 bytes replaces the stored feed;
// any other answer keeps the claim, so the next fetch waits another 600 seconds.
TEST_F(UpdateCheckTest, OnlyAGoodAnswerReplacesTheFeed)
{
  const std::string oldFeed = feedOffering("0.4.9", "/old");
  std::string padded = "{}";
  // "{" plus kMaxFeedBytes - 1 spaces plus "}" is a valid object one byte over the limit.
  padded.insert(1, telmarro::updates::kMaxFeedBytes - 1, ' ');
  const struct
  {
    std::int32_t status;
    std::string body;
    bool stored;
  } cases[] = {
      {200, kFeed, true},  {200, "[1, 2]", false}, {200, "not json", false}, {200, padded, false},
      {500, kFeed, false}, {404, kFeed, false},    {0, "", false},           {200, "", false},
  };
  for (const auto& c : cases)
  {
    // checked_at is 1, so every case is due.
    writeWhole(harness.record(), recordText(1, quote(oldFeed)));
    answerWith(c.status, c.body);
    harness.fetches = 0;
    auto check = harness.make();
    check->checkIfDue();
    const UpdateCheck::Record record = check->readRecord();
    // The claim's time stays whatever the answer, so a failed fetch still holds off the next one.
    EXPECT_EQ(record.checkedAt, harness.now.load());
    EXPECT_EQ(record.feed, c.stored ? c.body : oldFeed) << c.status << " " << c.body.size();
    // 599 seconds later the interval has not passed, so this second call must not fetch. The clock
    // is then put back for the next case.
    harness.now += 599;
    check->checkIfDue();
    harness.now -= 599;
    EXPECT_EQ(harness.fetches, 1);
  }
}

// A stop requested during the fetch abandons it: the claim is withdrawn and the record is what it
// was before, byte for byte (no file when there was none), so the next check is due at once. A
// claim that another instance replaced meanwhile stays, and an answer that did come in full is
// stored as usual.
TEST_F(UpdateCheckTest, AStopDuringTheFetchWithdrawsTheClaim)
{
  const std::string before = recordText(1, quote(feedOffering("0.4.9", "/old")));
  // Claimed one second before now, so a check at now finds it not due.
  const std::string othersClaim = recordText(harness.now.load() - 1, quote(""));
  const struct
  {
    const char* name;
    std::optional<std::string> prior;
    bool replacedMeanwhile;
    std::int32_t status;
    std::optional<std::string> after; // the record file afterwards; none: no file
    bool dueAgain;
  } cases[] = {
      {"abandoned", before, false, 0, before, true},
      {"abandoned, no record before", std::nullopt, false, 0, std::nullopt, true},
      {"abandoned, garbage before", std::string("{\"checked_at\": 5, "), false, 0,
       std::string("{\"checked_at\": 5, "), true},
      {"abandoned after another claim", before, true, 0, othersClaim, false},
      {"answered in full", before, false, 200, recordText(harness.now.load(), quote(kFeed)), false},
  };
  for (const auto& c : cases)
  {
    std::filesystem::remove(harness.record());
    if (c.prior)
      writeWhole(harness.record(), *c.prior);
    std::stop_source stop;
    // Optionally plants another instance's claim, then requests the stop while the fetch is in
    // flight. With status 200 the answer has still come in full and is stored.
    harness.duringFetch = [&]
    {
      if (c.replacedMeanwhile)
        writeWhole(harness.record(), othersClaim);
      stop.request_stop();
    };
    answerWith(c.status, c.status == 200 ? kFeed : "");
    harness.fetches = 0;
    harness.make()->checkIfDue(stop.get_token());
    EXPECT_EQ(harness.fetches, 1) << c.name;
    if (c.after)
      EXPECT_EQ(readWhole(harness.record()), *c.after) << c.name;
    else
      EXPECT_FALSE(std::filesystem::exists(harness.record())) << c.name;
    // Without the hook, this follow-up check shows whether the record left behind makes the check
    // due again.
    harness.duringFetch = nullptr;
    harness.make()->checkIfDue();
    EXPECT_EQ(harness.fetches, c.dueAgain ? 2 : 1) << c.name;
  }
  std::filesystem::remove(harness.record());
  // A token stopped before the call means no fetch and no claim file at all.
  std::stop_source stopped;
  stopped.request_stop();
  harness.fetches = 0;
  harness.make()->checkIfDue(stopped.get_token());
  EXPECT_EQ(harness.fetches, 0) << "stopped before it began";
  EXPECT_FALSE(std::filesystem::exists(harness.record()));
}

TEST_F(UpdateCheckTest, AnUnwritableDirectoryNeverFetches)
{
  // A regular file where a folder is needed makes the data directory impossible to create. Calling
  // twice shows that a retry does not reach the fetch either.
  writeWhole(harness.dir.path() / "blocker", "a file where a folder should be");
  auto config = harness.config();
  config.directory = harness.dir.path() / "blocker" / "data";
  UpdateCheck check(std::move(config));
  answerWith(200, kFeed);
  check.checkIfDue();
  check.checkIfDue();
  EXPECT_EQ(harness.fetches, 0);
}

TEST_F(UpdateCheckTest, NoNetworkPermissionNoFetch)
{
  // Without network permission the check also writes no claim.
  harness.network = false;
  harness.make()->checkIfDue();
  EXPECT_EQ(harness.fetches, 0);
  EXPECT_FALSE(std::filesystem::exists(harness.record()));
}

TEST_F(UpdateCheckTest, TheOffSwitch)
{
  // A record checked at now holds a notice at construction without any fetch.
  writeWhole(harness.record(), recordText(harness.now, quote(kFeed)));
  auto check = harness.make();
  EXPECT_TRUE(check->enabled);
  // generation starts at 1 and each setEnabled call adds one. The reload further down leaves it at
  // 3.
  EXPECT_EQ(check->generation, 1);
  ASSERT_TRUE(noticeOf(*check));

  check->setEnabled(false);
  // Switching off writes this marker file into the data directory and drops the notice.
  EXPECT_EQ(readWhole(harness.dir.path() / "updates-off"),
            "The Telmarro plug-ins do not check for updates while this file is here.\n");
  EXPECT_FALSE(check->enabled);
  EXPECT_EQ(noticeOf(*check), std::nullopt);
  EXPECT_EQ(check->generation, 2);
  // The check would be due 600 seconds on, yet while off it neither fetches nor touches the
  // record.
  harness.now += 600;
  check->checkIfDue();
  EXPECT_EQ(harness.fetches, 0);
  EXPECT_EQ(readWhole(harness.record()), recordText(harness.now - 600, quote(kFeed)));

  // Switching on removes the marker and restores the notice from the stored record without
  // fetching.
  check->setEnabled(true);
  EXPECT_FALSE(std::filesystem::exists(harness.dir.path() / "updates-off"));
  EXPECT_TRUE(check->enabled);
  EXPECT_EQ(noticeOf(*check), (Notice{"0.5.0", "https://telmarro.example/orvane"}));
  EXPECT_EQ(check->generation, 3);
  EXPECT_EQ(harness.fetches, 0);

  check->reload();
  EXPECT_EQ(check->generation, 3);
}

TEST_F(UpdateCheckTest, AFolderNamedUpdatesOffSwitchesItOffToo)
{
  // The marker counts whether it is a file or a folder. setEnabled(true) still turns the check
  // back on.
  std::filesystem::create_directory(harness.dir.path() / "updates-off");
  auto check = harness.make();
  EXPECT_FALSE(check->enabled);
  check->checkIfDue();
  EXPECT_EQ(harness.fetches, 0);
  check->setEnabled(true);
  EXPECT_TRUE(check->enabled);
}

// Which feed versions give a notice to the running 0.4.2.
TEST_F(UpdateCheckTest, VersionRules)
{
  // Versions must have exactly three dot-separated decimal parts with no sign, prefix, suffix,
  // spaces or other bytes, and 10000 in a part is refused. They compare part by part as numbers:
  // 0.4.10 beats 0.4.2, and 0.4.02 equals it, so it gives no notice.
  const struct
  {
    const char* version;
    bool notice;
  } cases[] = {
      {"0.4.10", true},        {"0.10.0", true},         {"1.0.0", true},   {"00.5.0", true},
      {"0.4.3", true},         {"9999.9999.9999", true}, {"0.4.2", false},  {"0.4.02", false},
      {"0.3.99", false},       {"0.0.1", false},         {"1.0", false},    {"1.0.0-beta", false},
      {"10000.0.0", false},    {" 1.0.0", false},        {"1.0.0 ", false}, {"v1.0.0", false},
      {"1..0", false},         {"1.0.0.0", false},       {"+1.0.0", false}, {"", false},
      {"1.0.\xD9\xA3", false},
  };
  for (const auto& c : cases)
  {
    writeWhole(harness.record(), recordText(harness.now, quote(feedOffering(c.version, "/get"))));
    const auto notice = noticeOf(*harness.make());
    EXPECT_EQ(notice.has_value(), c.notice) << c.version;
    if (notice)
    {
      // The notice keeps the version as written, so 00.5.0 is not normalised.
      EXPECT_EQ(notice->version, c.version);
    }
  }
}

TEST_F(UpdateCheckTest, TheRunningVersionMustBeValidToo)
{
  writeWhole(harness.record(), recordText(harness.now, quote(kFeed)));
  auto config = harness.config();
  // A running version of "0.4" has only two parts, so no feed version counts as newer.
  config.currentVersion = "0.4";
  EXPECT_FALSE(UpdateCheck(std::move(config)).notice);
}

TEST_F(UpdateCheckTest, PageRules)
{
  // The page must start with a single slash and be at most 100 bytes, so "/" plus 99 letters
  // passes and plus 100 fails. Letters, digits, '/', '#', '-' and '_' pass. A dot, '?', a space,
  // '%', ':', '@', a backslash or a non-ASCII byte each refuse it.
  const struct
  {
    std::string page;
    bool notice;
  } cases[] = {
      {"/", true},
      {"/orvane", true},
      {"/a/b#c-d_E9", true},
      {"/" + std::string(99, 'a'), true},
      {"/" + std::string(100, 'a'), false},
      {"", false},
      {"//x", false},
      {"/a.b", false},
      {"/a?b", false},
      {"/a b", false},
      {"orvane", false},
      {"/a%20", false},
      {"/a:b", false},
      {"/a@b", false},
      {"/\xC3\xA9", false},
      {"/a\\b", false},
  };
  for (const auto& c : cases)
  {
    writeWhole(harness.record(), recordText(harness.now, quote(feedOffering("0.5.0", c.page))));
    const auto notice = noticeOf(*harness.make());
    EXPECT_EQ(notice.has_value(), c.notice) << c.page;
    if (notice)
    {
      EXPECT_EQ(notice->url, "https://telmarro.example" + c.page);
    }
  }
}

// The feed's shape: only the first member for this product counts, and it must be an object
// whose first "version" and "page" are strings.
TEST_F(UpdateCheckTest, FeedShapes)
{
  // The first case shows that other members, key order and extra keys do not matter. In the second
  // case the first, invalid entry wins over the valid duplicate. Product keys are case-sensitive.
  const struct
  {
    std::string feed;
    bool notice;
  } cases[] = {
      {R"({"other": 1, "orvane": {"page": "/o", "version": "0.5.0", "extra": [1]}})", true},
      {R"({"orvane": {"version": "bad", "page": "/o"}, "orvane": {"version": "0.5.0", "page": "/o"}})",
       false},
      {R"({"orvane": {"version": 5, "page": "/o"}})", false},
      {R"({"orvane": {"version": "0.5.0"}})", false},
      {R"({"orvane": ["0.5.0", "/o"]})", false},
      {R"({"Orvane": {"version": "0.5.0", "page": "/o"}})", false},
      {R"({})", false},
      {R"(["orvane"])", false},
  };
  for (const auto& c : cases)
  {
    writeWhole(harness.record(), recordText(harness.now, quote(c.feed)));
    EXPECT_EQ(noticeOf(*harness.make()).has_value(), c.notice) << c.feed;
  }
}

TEST_F(UpdateCheckTest, RecordReading)
{
  // checked_at must be an integer. A fraction, or a first duplicate that is a string, reads as 0.
  // Of duplicate feeds only the first counts, and one that is not valid JSON, or not a string,
  // reads as empty. A record that is not an object, or is cut short, reads as 0 and empty.
  const struct
  {
    std::string text;
    std::int64_t checkedAt;
    std::string feed;
  } cases[] = {
      {recordText(42, quote(kFeed)), 42, kFeed},
      {recordText(-42, "\"[]\""), -42, "[]"},
      {R"({"checked_at": 7.5, "feed": "1"})", 0, "1"},
      {R"({"checked_at": "7", "checked_at": 7})", 0, ""},
      {R"({"checked_at": 7, "feed": "not json", "feed": "{}"})", 7, ""},
      {R"({"checked_at": 7, "feed": {}})", 7, ""},
      {R"([{"checked_at": 7}])", 0, ""},
      {R"({"checked_at": 7)", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases)
  {
    writeWhole(harness.record(), c.text);
    const auto record = harness.make()->readRecord();
    EXPECT_EQ(record.checkedAt, c.checkedAt) << c.text;
    EXPECT_EQ(record.feed, c.feed) << c.text;
  }
}

TEST_F(UpdateCheckTest, AFeedOfAnyBytesComesBackUnchanged)
{
  // Newlines, tabs, a carriage return, escaped quotes and backslashes and non-ASCII bytes must all
  // survive storing and reading back.
  const std::string feed =
      "{\"orvane\": {\"version\": \"0.5.0\", \"page\": \"/o\"},\n"
      "\t\"note\": \"line\\nfeed \\\"quoted\\\" back\\\\slash \xC3\xA9 \xE2\x82\xAC\"\r\n}";
  auto check = harness.make();
  answerWith(200, feed);
  check->checkIfDue();
  EXPECT_EQ(check->readRecord().feed, feed);
  check->reload();
  EXPECT_TRUE(noticeOf(*check));
}

// A feed at the size limit whose bytes all need escaping still makes a record that reads back,
// so its notice is kept and the next instance does not fetch again.
TEST_F(UpdateCheckTest, AFeedAtTheLimitStillMakesARecordThatReadsBack)
{
  std::string feed = kFeed;
  // Pads kFeed with newlines to exactly kMaxFeedBytes. Each newline escapes to two bytes, so the
  // record grows past twice the limit and must still read back.
  feed.append(telmarro::updates::kMaxFeedBytes - feed.size(), '\n');
  auto check = harness.make();
  answerWith(200, feed);
  check->checkIfDue();
  EXPECT_GT(std::filesystem::file_size(harness.record()), telmarro::updates::kMaxFeedBytes * 2);
  EXPECT_EQ(check->readRecord().feed, feed);
  check->reload();
  EXPECT_TRUE(noticeOf(*check));
  // A fresh instance one second later reads the record, finds it not due and does not fetch.
  harness.now += 1;
  harness.make()->checkIfDue();
  EXPECT_EQ(harness.fetches, 1);
}

TEST_F(UpdateCheckTest, WritesLeaveNoTemporaryFiles)
{
  const auto target = harness.dir.path() / "target";
  // Writing over a non-empty folder fails, while a missing parent folder is created. In neither
  // case may a ".tmp-" file remain.
  std::filesystem::create_directories(target / "occupied");
  EXPECT_FALSE(UpdateCheck::writeFile(target, "text"));
  EXPECT_TRUE(UpdateCheck::writeFile(harness.dir.path() / "new" / "file", "text"));
  EXPECT_EQ(readWhole(harness.dir.path() / "new" / "file"), "text");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(UpdateCheckTest, ReadFileRefusesWhatIsTooLong)
{
  const auto path = harness.dir.path() / "file";
  // 65536 bytes are accepted and 65537 refused. An empty file reads as an empty string, unlike a
  // missing path or a folder, which give nullopt.
  writeWhole(path, std::string(65536, 'x'));
  EXPECT_EQ(UpdateCheck::readFile(path)->size(), 65536u);
  writeWhole(path, std::string(65537, 'x'));
  EXPECT_EQ(UpdateCheck::readFile(path), std::nullopt);
  writeWhole(path, "");
  EXPECT_EQ(UpdateCheck::readFile(path), "");
  EXPECT_EQ(UpdateCheck::readFile(harness.dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(UpdateCheck::readFile(harness.dir.path()), std::nullopt);
}

TEST_F(UpdateCheckTest, EnvironmentOverrides)
{
  // Non-empty values replace the feed URL and, since the directory is cleared below, the data
  // directory. Empty values change neither. The variables are unset before the checks so that
  // later tests start clean.
  const auto elsewhere = harness.dir.path() / "elsewhere";
  ::setenv("TELMARRO_UPDATES_URL", "http://127.0.0.1:9/other.json", 1);
  ::setenv("TELMARRO_DATA_DIR", elsewhere.c_str(), 1);
  auto config = harness.config();
  config.directory.clear();
  UpdateCheck check(std::move(config));
  EXPECT_EQ(check.config.feedUrl, "http://127.0.0.1:9/other.json");
  EXPECT_EQ(check.config.directory, elsewhere);
  EXPECT_TRUE(check.enabled);

  ::setenv("TELMARRO_UPDATES_URL", "", 1);
  ::setenv("TELMARRO_DATA_DIR", "", 1);
  UpdateCheck untouched(harness.config());
  ::unsetenv("TELMARRO_UPDATES_URL");
  ::unsetenv("TELMARRO_DATA_DIR");
  EXPECT_EQ(untouched.config.feedUrl, "http://127.0.0.1:9/updates.json");
  EXPECT_EQ(untouched.config.directory, harness.dir.path());
}

TEST_F(UpdateCheckTest, DefaultsAreFilledIn)
{
  // Null hooks get defaults: the system clock, which must be within 2 seconds of time(), network
  // allowed, and a real fetch, which against the closed loopback port returns status 0.
  auto config = harness.config();
  config.now = nullptr;
  config.fetch = nullptr;
  config.mayUseNetwork = nullptr;
  UpdateCheck check(std::move(config));
  EXPECT_NEAR(static_cast<double>(check.config.now()), static_cast<double>(std::time(nullptr)), 2);
  EXPECT_TRUE(check.config.mayUseNetwork());
  EXPECT_EQ(check.config.fetch("http://127.0.0.1:9/updates.json", {}).status, 0);
  EXPECT_EQ(telmarro::updates::Config().feedUrl, "https://telmarro.example/updates.json");
}

// Without a data folder the check is off and writes nothing anywhere, not even into the working
// folder.
TEST_F(UpdateCheckTest, WithoutADataFolderTheCheckIsOff)
{
  // An empty or relative base gives an empty path. An absolute base gets the shared subfolders
  // appended.
  EXPECT_EQ(telmarro::dataDirectory(""), std::filesystem::path());
  EXPECT_EQ(telmarro::dataDirectory("relative/folder"), std::filesystem::path());
  EXPECT_EQ(telmarro::dataDirectory("/home/u/.local/share"),
            std::filesystem::path("/home/u/.local/share/Telmarro/Shared"));

  const auto previous = std::filesystem::current_path();
  // With the working folder inside the temporary directory, any write against the empty data path
  // would show up in the is_empty check. The folder is restored before the checks.
  std::filesystem::current_path(harness.dir.path());
  auto config = harness.config();
  config.directory = telmarro::dataDirectory("");
  UpdateCheck check(std::move(config));
  answerWith(200, kFeed);
  check.checkIfDue();
  // Even setEnabled(true) leaves the check off without a data folder.
  check.setEnabled(false);
  check.setEnabled(true);
  std::filesystem::current_path(previous);
  EXPECT_FALSE(check.enabled);
  EXPECT_EQ(harness.fetches, 0);
  EXPECT_TRUE(std::filesystem::is_empty(harness.dir.path()));
}

} // namespace
