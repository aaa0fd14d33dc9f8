// A data directory, a settable clock and a scripted transport for driving an UpdateCheck.
#pragma once

#include "telmarro/updates/UpdateCheck.h"
#include "tests/telmarro/platform/TemporaryDirectory.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stop_token>
#include <string>

namespace telmarro::testing
{

// Reads in binary mode so records come back byte for byte, as the tests compare them exactly.
inline std::string readWhole(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// call returns.
inline void writeWhole(const std::filesystem::path& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

// Builds a record in the exact form the check writes. quotedFeed must already be a JSON string
// literal: recordText(1, quote("{}")) gives {"version":1,"checked_at":1,"feed":"{}"} and a
// newline.
inline std::string recordText(std::int64_t checkedAt, const std::string& quotedFeed)
{
  return "{\"version\":1,\"checked_at\":" + std::to_string(checkedAt) + ",\"feed\":" + quotedFeed +
         "}\n";
}

class CheckHarness
{
public:
  // Clears both overrides so that a value left in the environment cannot replace the directory or
  // the feed URL that config() sets.
  CheckHarness()
  {
    ::unsetenv("TELMARRO_DATA_DIR");
    ::unsetenv("TELMARRO_UPDATES_URL");
  }

  // Every hook captures this, so the harness must outlive each UpdateCheck built from it. Tests
  // steer a check by changing now, network, answer and duringFetch between calls.
  updates::Config config()
  {
    updates::Config made;
    made.productKey = "orvane";
    made.currentVersion = "0.4.2";
    made.directory = dir.path();
    made.feedUrl = "http://127.0.0.1:9/updates.json";
    made.now = [this]
    {
      return now.load();
    };
    // The stop token is ignored here. duringFetch runs mid-fetch, where tests read the claim on
    // disk or request a stop.
    made.fetch = [this](const std::string& url, std::stop_token)
    {
      ++fetches;
      fetchedUrl = url;
      if (duringFetch)
        duringFetch();
      return answer;
    };
    made.mayUseNetwork = [this]
    {
      return network.load();
    };
    return made;
  }

  std::unique_ptr<updates::UpdateCheck> make()
  {
    return std::make_unique<updates::UpdateCheck>(config());
  }

  std::filesystem::path record() const { return dir.path() / "updates.json"; }

  TemporaryDirectory dir;
  // Starts at 1700000000 seconds. It is atomic, like network and fetches, so hooks running on a
  // worker thread can read it.
  std::atomic<std::int64_t> now{1'700'000'000};
  std::atomic<bool> network{true};
  std::atomic<int> fetches{0};
  std::string fetchedUrl;
  platform::HttpResult answer;
  std::function<void()> duringFetch;
};

} // namespace telmarro::testing
