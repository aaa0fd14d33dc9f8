#include "host/WholeFile.h"
#include "tests/telmarro/files/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::host
{
namespace
{

constexpr size_t kLimit = size_t(1) << 20;

// Whole files of any size up to the limit are read as they are; what is not a regular file, or
// is larger, is refused at once with the file's name, never read without end or waited on.
TEST(WholeFileTest, ReadsRegularFilesUpToTheLimitAndRefusesTheRest)
{
  const telmarro::testing::TempFolder dir;
  const auto file = [&](const char* name, size_t size)
  {
    const std::string path = (dir / name).string();
    telmarro::testing::TempFolder::write(path, std::string(size, 'x'));
    return path;
  };
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = file("big", kLimit + 1);
  const struct
  {
    std::string path;
    size_t size;       // when read
    std::string error; // when refused
  } cases[] = {
      {file("empty", 0), 0, ""},
      {file("small", 5), 5, ""},
      {file("limit", kLimit), kLimit, ""},
      {big, 0, "cannot read " + big + ": larger than 1 MiB"},
      {"/dev/zero", 0, "cannot read /dev/zero: not a regular file"},
      {fifo, 0, "cannot read " + fifo + ": not a regular file"},
      {dir.path().string(), 0, "cannot read " + dir.path().string() + ": Is a directory"},
      {(dir / "none").string(), 0,
       "cannot open " + (dir / "none").string() + ": No such file or directory"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> bytes = {1, 2, 3};
    std::string error;
    EXPECT_EQ(WholeFile::read(c.path, bytes, error, kLimit), c.error.empty());
    EXPECT_EQ(error, c.error);
    if (c.error.empty())
    {
      EXPECT_EQ(bytes, std::vector<uint8_t>(c.size, 'x'));
    }
  }
}

} // namespace
} // namespace orvane::host
