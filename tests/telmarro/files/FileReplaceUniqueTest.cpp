#include "telmarro/files/FileReplace.h"

#include "tests/telmarro/files/TempFolder.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telmarro::files
{
namespace
{

using telmarro::testing::TempFolder;

const std::string kOld = "{\"version\":1,\"checked_at\":0,\"feed\":\"\"}\n";
const std::string kNew = "{\"version\":1,\"checked_at\":600,\"feed\":\"\"}\n";

// A write with a temporary file of its own waits for no lock: it goes through while another
// holds the folder (as the update check does while it claims a check). It runs in a child that an
// alarm ends, should it wait.
TEST(ReplaceFileUnique, GoesThroughWhileTheFolderIsLocked)
{
  constexpr unsigned kDeadlineSeconds = 30;
  TempFolder temp;
  const std::filesystem::path target = temp / "updates.json";
  TempFolder::write(target, kOld);
  const int folder = ::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    ::alarm(kDeadlineSeconds);
    std::string error;
    ::_exit(replaceFile(target, kNew, error, TemporaryName::kUnique) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(folder);
  ASSERT_TRUE(WIFEXITED(status)) << "the write waited for the folder's lock";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(TempFolder::read(target), kNew);
  EXPECT_EQ(TempFolder::entries(temp.path()), std::set<std::string>{"updates.json"});
}

// A failed write keeps the old file, leaves no temporary file of its own and touches no other
// writer's (a ".partial" beside it stays as it was).
TEST(ReplaceFileUnique, FailuresLeaveOnlyWhatWasThere)
{
  struct FailureCase
  {
    const char* what;
    std::function<std::filesystem::path(const TempFolder&)> layOut; // returns the target
    std::set<std::string> entriesAfter;
  };
  const FailureCase cases[] = {
      {"parent is a regular file",
       [](const TempFolder& t)
       {
         TempFolder::write(t / "file", kOld);
         return t / "file" / "updates.json";
       },
       {"file"}},
      {"target is a folder",
       [](const TempFolder& t)
       {
         std::filesystem::create_directories(t / "updates.json" / "inside");
         TempFolder::write(t / "updates.json.partial", kOld);
         return t / "updates.json";
       },
       {"updates.json", "updates.json.partial"}},
  };
  for (const FailureCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::filesystem::path target = c.layOut(temp);
    std::string error;
    EXPECT_FALSE(replaceFile(target, kNew, error, TemporaryName::kUnique));
    EXPECT_EQ(error, "could not write " + target.native());
    EXPECT_EQ(TempFolder::entries(temp.path()), c.entriesAfter);
    if (std::filesystem::exists(temp / "updates.json.partial"))
    {
      EXPECT_EQ(TempFolder::read(temp / "updates.json.partial"), kOld);
    }
  }
}

} // namespace
} // namespace telmarro::files
