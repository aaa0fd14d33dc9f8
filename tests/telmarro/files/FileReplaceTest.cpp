/*
 * Tests for replaceFile and deleteNamedFile. replaceFile writes exact bytes, creating missing
 * parent folders, and goes through a temporary name, the target plus ".partial". Whatever already
 * lies at that name is removed and never written through. On failure it returns false with "could
 * not write <full path>", keeps the old file whole and leaves no temporary file. The cases cover
 * wrong kinds of file at the parent, the target and the temporary name, and a size limit that
 * breaks the write off part way in a forked child.
 */
#include "telmarro/files/FileReplace.h"

#include "tests/telmarro/files/TempFolder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace telmarro::files
{
namespace
{

using telmarro::testing::TempFolder;

const std::string kOld = "old content\n";
// The explicit length keeps the bytes after the embedded NUL, which building from the bare literal
// would drop.
const std::string kNew = std::string("new\0content\xff\n", 14);

TEST(ReplaceFile, CreatesTheFolderChainAndWritesBytesExactly)
{
  TempFolder temp;
  const std::filesystem::path target = temp / "a" / "b" / "Live.cvnpreset";
  std::string error;
  ASSERT_TRUE(replaceFile(target, kNew, error));
  EXPECT_EQ(TempFolder::read(target), kNew);
  // Only the target remains beside it, so the temporary file was renamed into place.
  EXPECT_EQ(TempFolder::entries(target.parent_path()), std::set<std::string>{"Live.cvnpreset"});
  EXPECT_TRUE(error.empty());

  // Empty content is a valid write and leaves a zero-byte file.
  ASSERT_TRUE(replaceFile(target, "", error));
  EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// Whatever lies at the temporary name is removed, never written through: a stale file, a link to
// a file elsewhere (which must keep its content) or a dangling link.
TEST(ReplaceFile, NeverWritesThroughWhatLiesAtTheTemporaryName)
{
  TempFolder temp;
  const std::filesystem::path outside = temp / "outside.txt";
  const std::filesystem::path folder = temp / "presets";
  const std::filesystem::path target = folder / "Live.cvnpreset";
  const std::filesystem::path partial = folder / "Live.cvnpreset.partial";
  std::filesystem::create_directory(folder);
  TempFolder::write(outside, kOld);

  const std::function<void()> stale[] = {
      [&] { TempFolder::write(partial, "a stale half-written preset that is longer"); },
      [&] { std::filesystem::create_symlink(outside, partial); },
      [&] { std::filesystem::create_symlink(temp / "nowhere", partial); },
  };
  // Each layout starts with the temporary name free, because the previous round's entries check
  // proves it was removed.
  for (const auto& layOut : stale)
  {
    layOut();
    std::string error;
    ASSERT_TRUE(replaceFile(target, kNew, error)) << error;
    EXPECT_EQ(TempFolder::read(target), kNew);
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(TempFolder::entries(folder), std::set<std::string>{"Live.cvnpreset"});
    // The link's destination keeps kOld, so the write replaced the link rather than following it.
    EXPECT_EQ(TempFolder::read(outside), kOld);
  }
}

// Each failure leaves the old file whole, no temporary file behind and names the target.
TEST(ReplaceFile, FailuresKeepTheOldFileAndLeaveNoTemporaryFile)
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
         TempFolder::write(t / "file.txt", kOld);
         return t / "file.txt" / "deeper" / "Live.cvnpreset";
       },
       {"file.txt"}},
      {"target is a folder",
       [](const TempFolder& t)
       {
         std::filesystem::create_directories(t / "Live.cvnpreset" / "inside");
         return t / "Live.cvnpreset";
       },
       {"Live.cvnpreset"}},
      {"temporary name is a folder with files",
       [](const TempFolder& t)
       {
         TempFolder::write(t / "Live.cvnpreset", kOld);
         std::filesystem::create_directories(t / "Live.cvnpreset.partial");
         TempFolder::write(t / "Live.cvnpreset.partial" / "keep", kOld);
         return t / "Live.cvnpreset";
       },
       {"Live.cvnpreset", "Live.cvnpreset.partial"}},
  };
  for (const FailureCase& c : cases)
  {
    TempFolder temp;
    const std::filesystem::path target = c.layOut(temp);
    // This is read before the call, because only the case with a temporary-name folder has an old
    // regular file to check.
    const bool hadFile = std::filesystem::is_regular_file(target);
    std::string error;
    EXPECT_FALSE(replaceFile(target, kNew, error)) << c.what;
    EXPECT_EQ(error, "could not write " + target.native()) << c.what;
    EXPECT_EQ(TempFolder::entries(temp.path()), c.entriesAfter) << c.what;
    if (hadFile)
    {
      EXPECT_EQ(TempFolder::read(target), kOld) << c.what;
    }
  }
}

// A full file system: the child may write at most kLimit bytes per file and gets EFBIG instead of
// SIGXFSZ beyond that. The write fails part way; the old preset must survive whole.
TEST(ReplaceFile, FullFileSystemKeepsTheOldFile)
{
  // The content is four times the limit, 16384 bytes against 4096, so the write must fail part
  // way.
  constexpr rlim_t kLimit = 4096;
  // The child reports through its exit status, because its gtest expectations would not reach the
  // parent.
  constexpr int kReportedFailure = 0;
  constexpr int kReportedSuccess = 1;
  constexpr int kWrongText = 2;
  TempFolder temp;
  const std::filesystem::path target = temp / "Live.cvnpreset";
  TempFolder::write(target, kOld);
  const std::string big(kLimit * 4, 'x');

  // The fork confines the file-size limit and the ignored signal to the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    // Without this, writing past the limit would kill the child instead of returning EFBIG to
    // replaceFile.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool ok = replaceFile(target, big, error);
    ::_exit(ok ? kReportedSuccess
               : (error == "could not write " + target.native() ? kReportedFailure : kWrongText));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal, such as SIGXFSZ, fails here instead of reporting a code.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kReportedFailure);
  EXPECT_EQ(TempFolder::read(target), kOld);
  EXPECT_EQ(TempFolder::entries(temp.path()), std::set<std::string>{"Live.cvnpreset"});
}

TEST(DeleteNamedFile, RemovesOrNamesTheFile)
{
  TempFolder temp;
  const std::filesystem::path file = temp / "sub" / "Live.cvnpreset";
  std::filesystem::create_directory(temp / "sub");
  TempFolder::write(file, kOld);
  std::string error;
  EXPECT_TRUE(deleteNamedFile(file, error));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(error.empty());

  // A second delete of the now-missing file fails. Unlike replaceFile, its message names only the
  // file name, not the path.
  EXPECT_FALSE(deleteNamedFile(file, error));
  EXPECT_EQ(error, "could not delete Live.cvnpreset");
}

} // namespace
} // namespace telmarro::files
