#include "telmarro/updates/UpdateCheck.h"

#include "telmarro/files/FileReplace.h"
#include "telmarro/json/Reader.h"
#include "telmarro/json/quote.h"
#include "telmarro/platform/getJson.h"
#include "telmarro/platform/mayUseNetwork.h"
#include "telmarro/updates/Version.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace telmarro::updates
{

namespace
{

namespace fs = std::filesystem;

constexpr const char* kRecordName = "updates.json";
constexpr const char* kOffName = "updates-off";
constexpr const char* kFeedUrlVariable = "TELMARRO_UPDATES_URL";
constexpr const char* kDataDirVariable = "TELMARRO_DATA_DIR";
constexpr std::string_view kOffText =
    "The Telmarro plug-ins do not check for updates while this file is here.\n";

constexpr std::string_view kRecordHead = "{\"version\":1,\"checked_at\":";
constexpr std::string_view kRecordFeed = ",\"feed\":";
constexpr std::string_view kRecordTail = "}\n";
constexpr std::size_t kMaxInt64Chars = 20;
// quote writes at most six bytes per byte (\u00XX) and two quotation marks.
constexpr std::size_t kMaxQuotedBytesPerByte = 6;
constexpr std::size_t kQuotationMarks = 2;

constexpr std::int32_t kStatusOk = 200;
constexpr std::size_t kMaxPageBytes = 100;
// 2^63, the first double above the signed 64-bit range.
constexpr double kInt64Bound = 9223372036854775808.0;

std::optional<json::Value> parseJson(const std::string& text)
{
  json::detail::Reader reader{&text};
  return reader.document();
}

bool isPageByte(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '#' || c == '-' || c == '_';
}

bool validPage(std::string_view page)
{
  if (page.empty() || page.size() > kMaxPageBytes || page.front() != '/')
    return false;
  if (page.size() > 1 && page[1] == '/')
    return false;
  for (char c : page)
  {
    if (!isPageByte(c))
      return false;
  }
  return true;
}

// A whole number inside the signed 64-bit range; anything else (a fraction, an infinity, a number
// too large) reads as no check at all.
std::int64_t wholeSeconds(const json::Value* value)
{
  if (value == nullptr || value->kind != json::Value::kNumber)
    return 0;
  const double seconds = value->number;
  if (!std::isfinite(seconds) || std::trunc(seconds) != seconds || seconds < -kInt64Bound ||
      seconds >= kInt64Bound)
    return 0;
  return static_cast<std::int64_t>(seconds);
}

// Due after kCheckIntervalSeconds, or at once when the clock went back; a difference too large
// for 64 bits is long overdue.
bool isDue(std::int64_t now, std::int64_t checkedAt)
{
  if (now < checkedAt)
    return true;
  std::int64_t elapsed = 0;
  if (__builtin_sub_overflow(now, checkedAt, &elapsed))
    return true;
  return elapsed >= kCheckIntervalSeconds;
}

bool fileExists(const fs::path& path)
{
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Serialises the claim between the instances and processes that share a data directory: the
// one that holds the lock reads, decides and writes its claim; the others skip this round.
class ClaimLock
{
public:
  explicit ClaimLock(const fs::path& directory)
  {
    std::error_code error;
    fs::create_directories(directory, error);
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
      busy = errno == EWOULDBLOCK;
  }
  ~ClaimLock()
  {
    if (fd >= 0)
      ::close(fd);
  }
  ClaimLock(const ClaimLock&) = delete;
  ClaimLock& operator=(const ClaimLock&) = delete;

  // Another claim is in progress right now.
  bool heldElsewhere() const { return busy; }

private:
  int fd = -1;
  bool busy = false;
};

// The record file's exact bytes.
std::string recordText(const UpdateCheck::Record& record)
{
  std::string text(kRecordHead);
  text += std::to_string(record.checkedAt);
  text += kRecordFeed;
  text += json::quote(record.feed);
  text += kRecordTail;
  return text;
}

} // namespace

const std::size_t UpdateCheck::kMaxRecordBytes =
    kRecordHead.size() + kMaxInt64Chars + kRecordFeed.size() + kQuotationMarks +
    kMaxQuotedBytesPerByte * kMaxFeedBytes + kRecordTail.size();

UpdateCheck::UpdateCheck(Config configuration)
    : config(std::move(configuration))
{
  if (!config.now)
  {
    config.now = []
    {
      using namespace std::chrono;
      return static_cast<std::int64_t>(
          duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
    };
  }
  if (!config.fetch)
    config.fetch = [](const std::string& url, std::stop_token stop)
    {
      return platform::getJson(url, kFetchTimeoutSeconds, {}, std::move(stop));
    };
  if (!config.mayUseNetwork)
    config.mayUseNetwork = []
    {
      return platform::mayUseNetwork();
    };
  if (const char* url = std::getenv(kFeedUrlVariable); url != nullptr && *url != '\0')
    config.feedUrl = url;
  if (const char* dir = std::getenv(kDataDirVariable); dir != nullptr && *dir != '\0')
    config.directory = dir;
  reload();
}

fs::path UpdateCheck::offFile() const
{
  return config.directory / kOffName;
}

fs::path UpdateCheck::recordFile() const
{
  return config.directory / kRecordName;
}

bool UpdateCheck::offSwitchPresent() const
{
  return config.directory.empty() || fileExists(offFile());
}

std::optional<std::string> UpdateCheck::readFile(const fs::path& path, std::size_t limit)
{
  // Without blocking, and regular files only: a FIFO at the path would hold the reader (and with
  // it the plug-in's opening or closing) until something wrote into it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  struct stat status = {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  std::string content;
  constexpr std::size_t kChunk = 16384;
  char buffer[kChunk];
  while (ok)
  {
    const ssize_t got = ::read(fd, buffer, kChunk);
    if (got == 0)
      break;
    if (got < 0)
    {
      ok = errno == EINTR;
      continue;
    }
    ok = static_cast<std::size_t>(got) <= limit - content.size();
    if (ok)
      content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!ok)
    return std::nullopt;
  return content;
}

bool UpdateCheck::writeFile(const fs::path& target, std::string_view text)
{
  // A temporary file of its own for each write: instances and products share the directory
  // without waiting for each other, and the claim's lock on the directory is held meanwhile.
  std::string error;
  return files::replaceFile(target, text, error, files::TemporaryName::kUnique);
}

UpdateCheck::Record UpdateCheck::readRecord() const
{
  Record record;
  const std::optional<std::string> text =
      mRecordReader ? mRecordReader(recordFile()) : readFile(recordFile(), kMaxRecordBytes);
  if (!text)
    return record;
  const std::optional<json::Value> root = parseJson(*text);
  if (!root || root->kind != json::Value::kObject)
    return record;
  record.checkedAt = wholeSeconds(root->member("checked_at"));
  const json::Value* feed = root->member("feed");
  if (feed != nullptr && feed->kind == json::Value::kString && feed->text.size() <= kMaxFeedBytes &&
      parseJson(feed->text))
    record.feed = feed->text;
  return record;
}

bool UpdateCheck::writeRecord(const Record& record) const
{
  return writeFile(recordFile(), recordText(record));
}

std::optional<Notice> UpdateCheck::noticeFrom(const Record& record) const
{
  if (record.feed.size() > kMaxFeedBytes)
    return std::nullopt;
  const std::optional<json::Value> feed = parseJson(record.feed);
  if (!feed || feed->kind != json::Value::kObject || feed->members.empty())
    return std::nullopt;
  const json::Value* product = feed->member(config.productKey);
  if (product == nullptr)
    return std::nullopt;
  const std::optional<std::string> version = product->string("version");
  const std::optional<std::string> page = product->string("page");
  if (!version || !page || !validPage(*page))
    return std::nullopt;
  const Version offered = parseVersion(*version);
  const Version running = parseVersion(config.currentVersion);
  if (!offered.valid || !running.valid || compare(running, offered) >= 0)
    return std::nullopt;
  return Notice{*version, std::string(kMakerSite) + *page};
}

void UpdateCheck::reload()
{
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mutex);
    ticket = ++reloadsBegun;
  }
  const bool nowEnabled = !offSwitchPresent();
  std::optional<Notice> nowNotice;
  if (nowEnabled)
    nowNotice = noticeFrom(readRecord());

  std::lock_guard lock(mutex);
  if (ticket < newestStored)
    return;
  newestStored = ticket;
  const bool changed = nowEnabled != enabled || nowNotice != notice;
  enabled = nowEnabled;
  notice = std::move(nowNotice);
  if (changed)
    generation = static_cast<std::int32_t>(static_cast<std::uint32_t>(generation) + 1U);
}

void UpdateCheck::checkIfDue(std::stop_token stop)
{
  if (stop.stop_requested() || offSwitchPresent() || !config.mayUseNetwork())
    return;
  Record record;
  std::optional<std::string> before;
  {
    const ClaimLock lock(config.directory);
    if (lock.heldElsewhere())
      return;
    record = readRecord();
    const std::int64_t now = config.now();
    if (!isDue(now, record.checkedAt))
      return;
    before = readFile(recordFile(), kMaxRecordBytes);
    record.checkedAt = now;
    if (!writeRecord(record))
      return;
  }
  platform::HttpResult result = config.fetch(config.feedUrl, stop);
  std::optional<json::Value> feed;
  if (result.status == kStatusOk && result.body.size() <= kMaxFeedBytes)
    feed = parseJson(result.body);
  if (!feed || feed->kind != json::Value::kObject)
  {
    // An abandoned fetch is no fetch at all; a failed one keeps its claim until the next interval.
    if (stop.stop_requested())
      withdrawClaim(before, record);
    return;
  }
  record.feed = std::move(result.body);
  writeRecord(record);
}

// Only while the record still holds this claim: another instance that has claimed or filled it
// since keeps what it wrote. A claim that another one is reading right now stays, as after a
// failed fetch, rather than closing waiting for it.
void UpdateCheck::withdrawClaim(const std::optional<std::string>& before, const Record& claim) const
{
  const ClaimLock lock(config.directory);
  if (lock.heldElsewhere() || readFile(recordFile(), kMaxRecordBytes) != recordText(claim))
    return;
  if (before)
  {
    writeFile(recordFile(), *before);
    return;
  }
  std::error_code error;
  fs::remove(recordFile(), error);
}

void UpdateCheck::setEnabled(bool on) noexcept
{
  try
  {
    if (!config.directory.empty())
    {
      if (on)
      {
        std::error_code error;
        fs::remove(offFile(), error);
      }
      else
      {
        writeFile(offFile(), kOffText);
      }
    }
    reload();
  }
  catch (...)
  {
    // Out of memory: the switch keeps whatever state the file system now has.
  }
}

} // namespace telmarro::updates
