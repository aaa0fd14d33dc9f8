#include "telmarro/files/FileReplace.h"

#include "tests/telmarro/files/TempFolder.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace telmarro::files
{
namespace
{

using telmarro::testing::TempFolder;

// Two writers replace one preset over and over with contents of different bytes and lengths while
// a reader watches it. Sharing the temporary file would let one writer rename the other's
// half-written file into place (or find its own gone); every write must succeed and every look at
// the target must see one writer's content whole.
TEST(ReplaceFileConcurrency, TwoWritersOfOnePresetLeaveOneWholeFile)
{
  constexpr int kRounds = 40;
  constexpr std::size_t kSize = 256 * 1024;
  TempFolder temp;
  const std::filesystem::path target = temp / "Live.cvnpreset";
  const std::string contents[2] = {std::string(kSize, 'a'), std::string(kSize + 1000, 'b')};

  std::atomic<int> failedWrites{0};
  std::atomic<int> tornReads{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (const std::string& content : contents)
  {
    writers.emplace_back(
        [&]
        {
          for (int i = 0; i < kRounds; ++i)
          {
            std::string error;
            if (!replaceFile(target, content, error))
            {
              ++failedWrites;
            }
          }
        });
  }
  std::thread reader(
      [&]
      {
        while (!done.load())
        {
          if (std::filesystem::exists(target))
          {
            const std::string seen = TempFolder::read(target);
            if (seen != contents[0] && seen != contents[1])
            {
              ++tornReads;
            }
          }
        }
      });
  for (std::thread& writer : writers)
  {
    writer.join();
  }
  done = true;
  reader.join();

  EXPECT_EQ(failedWrites.load(), 0);
  EXPECT_EQ(tornReads.load(), 0);
  const std::string last = TempFolder::read(target);
  EXPECT_TRUE(last == contents[0] || last == contents[1]);
  EXPECT_EQ(TempFolder::entries(temp.path()), std::set<std::string>{"Live.cvnpreset"});
}

} // namespace
} // namespace telmarro::files
