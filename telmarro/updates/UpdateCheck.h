// The maker-wide update check: at most once every 600 s (across every instance and product that
// shares the data directory) it fetches the maker's feed into a record file there, and offers a
// notice when the feed names a newer version of this product. A file "updates-off" in the same
// directory switches it off.
//
// `notice`, `enabled` and `generation` are written by reload (on whichever thread runs it) under
// `mutex`; readers lock `mutex` and read them directly. No file or network work happens under it.
#pragma once

#include "telmarro/updates/Config.h"
#include "telmarro/updates/Notice.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

namespace telmarro::updates
{

inline constexpr std::int64_t kCheckIntervalSeconds = 600;
inline constexpr std::int32_t kFetchTimeoutSeconds = 8;
// The largest feed that is kept.
inline constexpr std::size_t kMaxFeedBytes = 65536;

class UpdateCheck
{
public:
  struct Record
  {
    // Unix seconds of the last claimed check; 0 when there is none.
    std::int64_t checkedAt = 0;
    // The last good feed text; empty when there is none.
    std::string feed;
  };

  // The largest record file a feed of kMaxFeedBytes can make, every byte escaped.
  static const std::size_t kMaxRecordBytes;

  // [main-thread] Fills the empty hooks, applies TELMARRO_UPDATES_URL and TELMARRO_DATA_DIR,
  // then reloads. Touches no network.
  explicit UpdateCheck(Config config);

  // [update-worker] Claims and fetches the feed when the shared record says a check is due. May
  // block for the whole fetch (up to 13 s), unless `stop` is requested (on any thread): that
  // abandons the fetch at once and withdraws the claim, so the record is as it was before and
  // the next check is due as if this one had never run.
  void checkIfDue(std::stop_token stop = {});
  // [any-thread] Recomputes `enabled` and `notice` from the off switch and the record. A reload
  // never replaces the state stored by one that started after it.
  void reload();
  // [main-thread] Writes or removes the off switch, then reloads. Never throws.
  void setEnabled(bool on) noexcept;

  // [any-thread] The files and their parts.
  std::filesystem::path offFile() const;
  std::filesystem::path recordFile() const;
  Record readRecord() const;
  bool writeRecord(const Record& record) const;
  std::optional<Notice> noticeFrom(const Record& record) const;

  // A seam for tests: reads the record file's text in place of readFile. Set it before the check
  // is shared with another thread.
  using RecordReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;
  void setRecordReader(RecordReader reader) { mRecordReader = std::move(reader); }

  // [any-thread] The whole regular file, read without blocking; nothing when it cannot be read, is
  // not a regular file or is longer than `limit`.
  static std::optional<std::string> readFile(const std::filesystem::path& path,
                                             std::size_t limit = kMaxFeedBytes);
  // [any-thread] Replaces `target` whole through telmarro::files::replaceFile, with a temporary
  // file of its own beside it (kUnique naming): the target holds the old text or the new one, never
  // a part, and on failure no temporary file is left.
  static bool writeFile(const std::filesystem::path& target, std::string_view text);

  Config config;
  mutable std::mutex mutex;
  std::optional<Notice> notice;
  bool enabled = true;
  std::int32_t generation = 0;

private:
  bool offSwitchPresent() const;
  void withdrawClaim(const std::optional<std::string>& before, const Record& claim) const;

  // Guarded by `mutex`: tickets of the reloads begun and of the newest one stored.
  std::uint64_t reloadsBegun = 0;
  std::uint64_t newestStored = 0;
  RecordReader mRecordReader;
};

} // namespace telmarro::updates
