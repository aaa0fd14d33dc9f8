// Fuzzes the update check's readers of outside bytes: the shared record file and the fetched
// feed. Whatever they hold, a record reads, writes back and reads again the same, and a notice
// only ever points at the maker's site.
#include "fuzz/ScratchFolder.h"
#include "telmarro/updates/UpdateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

constexpr std::int64_t kNow = 1700000000;
constexpr std::int32_t kStatusOk = 200;

void checkNotice(const telmarro::updates::UpdateCheck& check)
{
  const std::lock_guard lock(check.mutex);
  if (check.notice && !check.notice->url.starts_with(telmarro::updates::kMakerSite))
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  unsetenv("TELMARRO_DATA_DIR");
  unsetenv("TELMARRO_UPDATES_URL");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  if (size < 1)
    return 0;
  // The first byte chooses where the bytes come from: the record file or the network.
  const bool fromNetwork = (data[0] & 1) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const orvane::fuzz::ScratchFolder scratch;
  const std::filesystem::path& dir = scratch.path();

  telmarro::updates::Config config;
  config.productKey = "orvane";
  config.currentVersion = "0.4.2";
  config.directory = dir;
  config.feedUrl = "http://127.0.0.1:9/updates.json";
  config.now = []
  {
    return kNow;
  };
  config.mayUseNetwork = []
  {
    return true;
  };
  config.fetch = [&bytes](const std::string&, std::stop_token)
  {
    return telmarro::platform::HttpResult{kStatusOk, bytes, 0};
  };
  if (!fromNetwork)
    orvane::fuzz::writeBytes(dir / "updates.json", bytes);

  telmarro::updates::UpdateCheck check(config);
  if (fromNetwork)
    check.checkIfDue();
  check.reload();
  checkNotice(check);

  const telmarro::updates::UpdateCheck::Record record = check.readRecord();
  if (record.feed.size() > telmarro::updates::kMaxFeedBytes)
    std::abort();
  if (!check.writeRecord(record))
    std::abort();
  const telmarro::updates::UpdateCheck::Record again = check.readRecord();
  if (again.checkedAt != record.checkedAt || again.feed != record.feed ||
      check.noticeFrom(again) != check.noticeFrom(record))
    std::abort();
  return 0;
}
