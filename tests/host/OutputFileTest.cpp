#include "host/OutputFile.h"
#include "tests/host/FifoReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::host
{
namespace
{

namespace fs = std::filesystem;

constexpr std::string_view kTake = "the second take";
// The longest name the usual file systems take, less a few bytes; and one byte beyond it.
constexpr size_t kLongName = 250;
constexpr size_t kTooLongName = 256;

class OutputFileTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    dir = fs::temp_directory_path() /
          ("outputfile-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "elsewhere");
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const char* name) const { return (dir / name).string(); }

  static void put(const fs::path& at, std::string_view text) { std::ofstream(at) << text; }
  static std::string contents(const fs::path& at)
  {
    std::ifstream in(at, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static mode_t permissions(const fs::path& at)
  {
    struct stat info = {};
    return ::stat(at.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  // Every temporary file left anywhere in the test's folder.
  std::vector<std::string> temporaries() const
  {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().filename().string().find("tmp-") != std::string::npos)
        found.push_back(entry.path().string());
    return found;
  }

  fs::path dir;
};

// What each kind of thing a path can name becomes when a file is written there: a file is
// replaced (also one with the longest name a folder takes), a link stays a link and the file it
// names is replaced (also one that does not exist yet, or lies in another folder), a device is
// written into, and whatever else is refused by the check before a run and again by open: also a
// file whose folder is missing, or is a file, or whose name no folder takes. No case leaves a
// temporary file anywhere.
TEST_F(OutputFileTest, EachKindOfTargetIsReplacedWrittenIntoOrRefused)
{
  const struct Case
  {
    const char* kind;
    std::function<std::string()> make; // makes what is there, gives the path to write to
    std::string refusal;               // empty when the write goes through
    std::function<void()> verify;
  } cases[] = {
      {"nothing yet", [&] { return path("new"); }, "",
       [&]
       {
         EXPECT_EQ(contents(dir / "new"), kTake);
       }},
      {"a regular file",
       [&]
       {
         put(dir / "old", "the first take, which was longer");
         return path("old");
       },
       "",
       [&]
       {
         EXPECT_EQ(contents(dir / "old"), kTake);
       }},
      {"a link to a file in another folder",
       [&]
       {
         put(dir / "elsewhere" / "real", "the first take");
         fs::create_symlink("elsewhere/real", dir / "link");
         return path("link");
       },
       "",
       [&]
       {
         EXPECT_TRUE(fs::is_symlink(dir / "link"));
         EXPECT_EQ(fs::read_symlink(dir / "link"), "elsewhere/real");
         EXPECT_EQ(contents(dir / "elsewhere" / "real"), kTake);
       }},
      {"a link to a link to a file",
       [&]
       {
         put(dir / "elsewhere" / "real", "the first take");
         fs::create_symlink(dir / "elsewhere" / "real", dir / "elsewhere" / "inner");
         fs::create_symlink("elsewhere/inner", dir / "outer");
         return path("outer");
       },
       "",
       [&]
       {
         EXPECT_TRUE(fs::is_symlink(dir / "outer"));
         EXPECT_TRUE(fs::is_symlink(dir / "elsewhere" / "inner"));
         EXPECT_EQ(contents(dir / "elsewhere" / "real"), kTake);
       }},
      {"a link to nothing yet",
       [&]
       {
         fs::create_symlink("elsewhere/future", dir / "dangling");
         return path("dangling");
       },
       "",
       [&]
       {
         EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
         EXPECT_EQ(contents(dir / "elsewhere" / "future"), kTake);
       }},
      {"a name of 250 bytes",
       [&]
       {
         put(dir / std::string(kLongName, 'n'), "the first take");
         return path(std::string(kLongName, 'n').c_str());
       },
       "",
       [&]
       {
         EXPECT_EQ(contents(dir / std::string(kLongName, 'n')), kTake);
       }},
      {"a name longer than a folder takes",
       [&] { return path(std::string(kTooLongName, 'n').c_str()); }, "File name too long",
       [] {
       }},
      {"a file in a missing folder", [&] { return path("missing/out"); },
       "folder " + path("missing") + ": No such file or directory",
       [&]
       {
         EXPECT_FALSE(fs::exists(dir / "missing"));
       }},
      {"a file in a file",
       [&]
       {
         put(dir / "plain", "the first take");
         return path("plain/out");
       },
       "Not a directory",
       [&]
       {
         EXPECT_EQ(contents(dir / "plain"), "the first take");
       }},
      {"a link to a file in a missing folder",
       [&]
       {
         fs::create_symlink("elsewhere/missing/future", dir / "dangling");
         return path("dangling");
       },
       "folder " + path("elsewhere/missing") + ": No such file or directory",
       [&]
       {
         EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
       }},
      {"a character device", [] { return std::string("/dev/null"); }, "",
       []
       {
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
       }},
      {"a folder",
       [&]
       {
         fs::create_directory(dir / "folder");
         return path("folder");
       },
       "Is a directory",
       [&]
       {
         EXPECT_TRUE(fs::is_empty(dir / "folder"));
       }},
      {"a link to a folder",
       [&]
       {
         fs::create_symlink("elsewhere", dir / "to-folder");
         return path("to-folder");
       },
       "Is a directory",
       [&]
       {
         EXPECT_TRUE(fs::is_symlink(dir / "to-folder"));
       }},
      {"a socket",
       [&]
       {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         const std::string at = path("socket");
         at.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
         return at;
       },
       "not a regular file, a FIFO or a character device",
       [&]
       {
         EXPECT_TRUE(fs::is_socket(dir / "socket"));
       }},
      {"links in a circle",
       [&]
       {
         fs::create_symlink("b", dir / "a");
         fs::create_symlink("a", dir / "b");
         return path("a");
       },
       "Too many levels of symbolic links",
       [] {
       }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.kind);
    fs::remove_all(dir);
    fs::create_directories(dir / "elsewhere");
    const std::string target = c.make();
    std::string error;
    const bool accepted = c.refusal.empty();
    EXPECT_EQ(OutputFile::check(target, error), accepted) << error;
    if (!accepted)
    {
      EXPECT_EQ(error, "cannot write " + target + ": " + c.refusal);
    }
    error.clear();
    EXPECT_EQ(OutputFile::writeWhole(target, kTake.data(), kTake.size(), error), accepted) << error;
    if (!accepted)
    {
      EXPECT_EQ(error, "cannot write " + target + ": " + c.refusal);
    }
    c.verify();
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

TEST_F(OutputFileTest, AFifoIsWrittenStraightIntoForItsReader)
{
  const std::string fifo = path("fifo");
  test::FifoReader reader(fifo);
  ASSERT_TRUE(reader.made());
  std::string error;
  EXPECT_TRUE(OutputFile::check(fifo, error)) << error;
  OutputFile file;
  ASSERT_TRUE(file.open(fifo, error)) << error;
  reader.start();
  EXPECT_TRUE(file.streamed());
  ASSERT_TRUE(file.write(kTake.data(), 4, error)) << error;
  ASSERT_TRUE(file.write(kTake.data() + 4, kTake.size() - 4, error)) << error;
  ASSERT_TRUE(file.commit(error)) << error;
  const std::vector<uint8_t>& got = reader.bytes();
  EXPECT_EQ(std::string(got.begin(), got.end()), kTake);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

  // A link whose end names no file, as /dev/stdout's does when the output is a pipe.
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), dir / "stdout");
  OutputFile piped;
  ASSERT_TRUE(piped.open(path("stdout"), error)) << error;
  EXPECT_TRUE(piped.streamed());
  ASSERT_TRUE(piped.write(kTake.data(), kTake.size(), error)) << error;
  ASSERT_TRUE(piped.commit(error)) << error;
  ::close(ends[1]);
  std::string fromPipe(kTake.size() + 1, '\0');
  fromPipe.resize(size_t(std::max<ssize_t>(0, ::read(ends[0], fromPipe.data(), fromPipe.size()))));
  ::close(ends[0]);
  EXPECT_EQ(fromPipe, kTake);
  EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

  OutputFile device;
  ASSERT_TRUE(device.open("/dev/null", error)) << error;
  ASSERT_TRUE(device.write(kTake.data(), kTake.size(), error)) << error;
  EXPECT_FALSE(device.writeAt(0, "x", 1, error)) << "a stream cannot be gone back to";
  EXPECT_EQ(error, "cannot write /dev/null: Illegal seek");
}

// A state holds the passphrase: whatever the umask and whatever the file it replaces allowed, it
// is for its owner alone; other files keep what the umask allows.
TEST_F(OutputFileTest, AFileForItsOwnerAloneIsWrittenSoNewOrReplacing)
{
  const struct
  {
    mode_t umask;
    mode_t before; // 0: no file there yet
    OutputFile::Access access;
    mode_t after;
  } cases[] = {
      {022, 0, OutputFile::Access::Owner, 0600},  {022, 0644, OutputFile::Access::Owner, 0600},
      {0, 0666, OutputFile::Access::Owner, 0600}, {0277, 0600, OutputFile::Access::Owner, 0600},
      {022, 0, OutputFile::Access::Shared, 0644}, {0, 0, OutputFile::Access::Shared, 0666},
  };
  const mode_t saved = ::umask(0);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << ", before " << c.before
                                    << ", expected " << c.after);
    for (const char* through : {"file", "link"})
    {
      SCOPED_TRACE(through);
      fs::remove_all(dir);
      fs::create_directories(dir / "elsewhere");
      const fs::path real = dir / "elsewhere" / "state";
      if (c.before != 0)
      {
        put(real, "the state before");
        ASSERT_EQ(::chmod(real.c_str(), c.before), 0);
      }
      const std::string target = std::string(through) == "link" ? path("link") : real.string();
      if (std::string(through) == "link")
        fs::create_symlink(real, target);
      ::umask(c.umask);
      std::string error;
      const bool written =
          OutputFile::writeWhole(target, kTake.data(), kTake.size(), error, c.access);
      ::umask(0);
      ASSERT_TRUE(written) << error;
      EXPECT_EQ(permissions(real), c.after);
      EXPECT_EQ(contents(real), kTake);
    }
  }
  ::umask(saved);
}

TEST_F(OutputFileTest, FailuresLeaveNoTemporaryAndKeepWhatWasThere)
{
  const fs::path old = dir / "old";
  put(old, "the first take");
  std::string error;
  {
    OutputFile dropped;
    ASSERT_TRUE(dropped.open(old.string(), error)) << error;
    ASSERT_TRUE(dropped.write(kTake.data(), kTake.size(), error)) << error;
    EXPECT_EQ(temporaries().size(), 1u) << "written beside the target";
  }
  EXPECT_EQ(contents(old), "the first take");
  EXPECT_EQ(temporaries(), std::vector<std::string>{});

  // What it was to replace became a folder meanwhile: the rename fails.
  OutputFile file;
  ASSERT_TRUE(file.open(old.string(), error, OutputFile::Access::Owner)) << error;
  ASSERT_TRUE(file.write(kTake.data(), kTake.size(), error)) << error;
  fs::remove(old);
  fs::create_directories(old / "inside");
  EXPECT_FALSE(file.commit(error));
  EXPECT_EQ(error.rfind("cannot replace " + old.string() + ": ", 0), 0u) << error;
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(old / "inside"));

  // The folder went away after the check: the file cannot be made.
  fs::create_directory(dir / "gone");
  const std::string inGone = path("gone/out");
  EXPECT_TRUE(OutputFile::check(inGone, error)) << error;
  fs::remove(dir / "gone");
  EXPECT_FALSE(OutputFile::writeWhole(inGone, kTake.data(), kTake.size(), error));
  EXPECT_EQ(error,
            "cannot write " + inGone + ": folder " + path("gone") + ": No such file or directory");
}

// The folder is held while the file is written: renamed meanwhile, it gets the file all the
// same, and a file dropped there leaves nothing behind.
TEST_F(OutputFileTest, AFolderRenamedMeanwhileGetsItsFile)
{
  for (const bool committed : {true, false})
  {
    SCOPED_TRACE(committed ? "committed" : "dropped");
    fs::remove_all(dir);
    fs::create_directories(dir / "take");
    put(dir / "take" / "out", "the first take");
    std::string error;
    {
      OutputFile file;
      ASSERT_TRUE(file.open(path("take/out"), error)) << error;
      ASSERT_TRUE(file.write(kTake.data(), kTake.size(), error)) << error;
      fs::rename(dir / "take", dir / "renamed");
      if (committed)
      {
        ASSERT_TRUE(file.commit(error)) << error;
      }
    }
    EXPECT_FALSE(fs::exists(dir / "take"));
    EXPECT_EQ(contents(dir / "renamed" / "out"), committed ? kTake : "the first take");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// What a signal handler does before the process ends: every temporary still open is removed,
// and the files they were to replace stay as they were.
TEST_F(OutputFileTest, TemporariesAreRemovedForASignal)
{
  put(dir / "old", "the first take");
  std::string error;
  OutputFile replacing;
  OutputFile fresh;
  OutputFile device;
  ASSERT_TRUE(replacing.open(path("old"), error)) << error;
  ASSERT_TRUE(fresh.open(path("elsewhere/new"), error, OutputFile::Access::Owner)) << error;
  ASSERT_TRUE(device.open("/dev/null", error)) << error;
  ASSERT_TRUE(replacing.write(kTake.data(), kTake.size(), error)) << error;
  fs::rename(dir / "elsewhere", dir / "moved");
  EXPECT_EQ(temporaries().size(), 2u);
  OutputFile::removeTemporaries();
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(contents(dir / "old"), "the first take");
  EXPECT_FALSE(fs::exists(dir / "moved" / "new"));
  // Once a file is done with, its temporary is no longer among those a signal removes.
  ASSERT_TRUE(device.commit(error)) << error;
  EXPECT_FALSE(replacing.commit(error));
  fresh.discard();
  OutputFile later;
  ASSERT_TRUE(later.open(path("old"), error)) << error;
  ASSERT_TRUE(later.write(kTake.data(), kTake.size(), error)) << error;
  ASSERT_TRUE(later.commit(error)) << error;
  OutputFile::removeTemporaries();
  EXPECT_EQ(contents(dir / "old"), kTake);
}

// A pipe whose reader closed it: the write fails, and says that the reader is gone.
TEST_F(OutputFileTest, AReaderThatClosesThePipeIsTold)
{
  const auto saved = ::signal(SIGPIPE, SIG_IGN);
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), dir / "stdout");
  std::string error;
  OutputFile file;
  ASSERT_TRUE(file.open(path("stdout"), error)) << error;
  ASSERT_TRUE(file.write(kTake.data(), kTake.size(), error)) << error;
  EXPECT_FALSE(file.readerGone());
  ::close(ends[0]);
  EXPECT_FALSE(file.write(kTake.data(), kTake.size(), error));
  EXPECT_TRUE(file.readerGone());
  EXPECT_EQ(error, "cannot write " + path("stdout") + ": Broken pipe");
  ::close(ends[1]);
  ::signal(SIGPIPE, saved);

  OutputFile full;
  ASSERT_TRUE(full.open("/dev/full", error)) << error;
  EXPECT_FALSE(full.write(kTake.data(), kTake.size(), error));
  EXPECT_FALSE(full.readerGone()) << "a device that fails is a failure";
}

// A folder its user may not write into is refused before a run. Root writes anywhere, so as
// root the check runs in a child process as another user.
TEST_F(OutputFileTest, AFolderOneCannotWriteIntoIsRefused)
{
  fs::create_directory(dir / "locked");
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
  const std::string target = path("locked/out");
  const std::string expected =
      "cannot write " + target + ": folder " + path("locked") + ": Permission denied";
  const auto refused = [&]
  {
    std::string error;
    return !OutputFile::check(target, error) && error == expected;
  };
  if (::geteuid() != 0)
  {
    EXPECT_TRUE(refused());
  }
  else
  {
    constexpr uid_t kNobody = 65534;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
      ::_exit(::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && refused() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not refused as another user";
  }
  ::chmod((dir / "locked").c_str(), 0700);
}

} // namespace
} // namespace orvane::host
