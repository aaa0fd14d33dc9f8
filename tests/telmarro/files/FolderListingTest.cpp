#include "telmarro/files/FolderListing.h"

#include "tests/telmarro/files/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// Calls of readdir left before the next one fails with EIO; negative: never fail.
std::atomic<int> gReaddirCallsBeforeFailure{-1};

} // namespace

// Stands in for the C library's readdir in this test program, so a listing can fail part way as
// it would on a failing disk.
extern "C" struct dirent* readdir(DIR* dir)
{
  using Readdir = struct dirent* (*)(DIR*);
  static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
  if (gReaddirCallsBeforeFailure.load() == 0)
  {
    gReaddirCallsBeforeFailure = -1;
    errno = EIO;
    return nullptr;
  }
  if (gReaddirCallsBeforeFailure.load() > 0)
  {
    --gReaddirCallsBeforeFailure;
  }
  return real(dir);
}

namespace telmarro::files
{
namespace
{

using telmarro::testing::TempFolder;

std::vector<std::string> names(const std::vector<std::filesystem::path>& files)
{
  std::vector<std::string> result;
  for (const auto& file : files)
  {
    result.push_back(file.filename().native());
  }
  std::sort(result.begin(), result.end());
  return result;
}

// Only regular files (links followed) directly in the folder with exactly the extension count.
TEST(FolderListing, CountsRegularFilesWithTheExtension)
{
  TempFolder temp;
  const std::filesystem::path folder = temp / "Presets";
  std::filesystem::create_directory(folder);
  TempFolder::write(temp / "elsewhere.cvnpreset", "x");
  TempFolder::write(folder / "a.cvnpreset", "x");
  TempFolder::write(folder / "b.txt", "x");
  TempFolder::write(folder / "X.CVNPRESET", "x");
  TempFolder::write(folder / ".cvnpreset", "x");
  TempFolder::write(folder / "c.cvnpreset.partial", "x");
  std::filesystem::create_directories(folder / "sub.cvnpreset" / "inner.cvnpreset");
  std::filesystem::create_symlink(temp / "nowhere", folder / "dangling.cvnpreset");
  std::filesystem::create_directory_symlink(temp.path(), folder / "dirlink.cvnpreset");
  std::filesystem::create_symlink(temp / "elsewhere.cvnpreset", folder / "link.cvnpreset");
  ASSERT_EQ(::mkfifo((folder / "fifo.cvnpreset").c_str(), 0600), 0);

  std::vector<std::filesystem::path> files;
  std::string error;
  ASSERT_TRUE(filesWithExtension(folder, ".cvnpreset", files, error));
  EXPECT_EQ(names(files), (std::vector<std::string>{"a.cvnpreset", "link.cvnpreset"}));
  EXPECT_EQ(files.front().parent_path(), folder);
  EXPECT_TRUE(error.empty());
}

// A folder that is missing, not a folder, or whose status cannot be read (a link loop) holds no
// files: an empty listing, not an error.
TEST(FolderListing, WhatIsNotAFolderListsEmpty)
{
  TempFolder temp;
  TempFolder::write(temp / "file", "x");
  std::filesystem::create_symlink("loop", temp / "loop");
  std::filesystem::create_symlink(temp / "file", temp / "link to a file");
  for (const char* name : {"missing", "file", "file/below", "loop", "link to a file"})
  {
    std::vector<std::filesystem::path> files{"left over"};
    std::string error;
    EXPECT_TRUE(filesWithExtension(temp / name, ".cvnpreset", files, error)) << name;
    EXPECT_TRUE(files.empty()) << name;
    EXPECT_EQ(error, "") << name;
  }
}

// A listing that breaks off after some entries must not pass for a shorter (or empty) folder.
TEST(FolderListing, ListingThatFailsPartWayIsAnError)
{
  TempFolder temp;
  for (int i = 0; i < 5; ++i)
  {
    TempFolder::write(temp / (std::to_string(i) + ".cvnpreset"), "x");
  }
  for (int callsBeforeFailure : {0, 3})
  {
    gReaddirCallsBeforeFailure = callsBeforeFailure;
    std::vector<std::filesystem::path> files;
    std::string error;
    EXPECT_FALSE(filesWithExtension(temp.path(), ".cvnpreset", files, error));
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(error, "could not list " + temp.path().native());
    gReaddirCallsBeforeFailure = -1;
  }
  std::vector<std::filesystem::path> files;
  std::string error;
  EXPECT_TRUE(filesWithExtension(temp.path(), ".cvnpreset", files, error));
  EXPECT_EQ(files.size(), 5u);
}

} // namespace
} // namespace telmarro::files
