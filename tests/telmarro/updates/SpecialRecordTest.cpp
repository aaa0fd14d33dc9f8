#include "telmarro/updates/UpdateCheck.h"

#include "tests/support/WaitFor.h"
#include "tests/telmarro/updates/CheckHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace
{

using namespace std::chrono_literals;
using telmarro::testing::CheckHarness;

// A FIFO at the record file, itself or behind a link, reads as no record at once: opening the
// check (its first reload) and a background run both go on, and the run's claim replaces it with a
// regular file. A reader that blocked would hold the plug-in's opening or closing for good.
TEST(SpecialRecord, AFifoAtTheRecordFileDoesNotBlock)
{
  for (const bool behindLink : {false, true})
  {
    SCOPED_TRACE(behindLink ? "link to a FIFO" : "FIFO");
    CheckHarness harness;
    const std::filesystem::path fifo =
        behindLink ? harness.dir.path() / "elsewhere" : harness.record();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    if (behindLink)
      std::filesystem::create_symlink(fifo, harness.record());

    std::atomic<bool> done{false};
    std::thread run(
        [&]
        {
          auto check = harness.make();
          check->checkIfDue();
          check->reload();
          done = true;
        });
    EXPECT_TRUE(::tests::waitFor([&] { return done.load(); })) << "reading the record blocked";
    // Let a blocked reader see the end of the FIFO each time it opens it, so that the test ends.
    while (!done)
    {
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0)
        ::close(writer);
      std::this_thread::sleep_for(1ms);
    }
    run.join();
    EXPECT_EQ(harness.fetches, 1) << "no record: the check was due";
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::symlink_status(harness.record())));
    EXPECT_EQ(harness.make()->readRecord().checkedAt, harness.now);
  }
}

} // namespace
