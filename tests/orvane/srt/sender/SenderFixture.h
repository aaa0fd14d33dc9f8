// A fixture for the sender's end-to-end tests: one sender, the feeder that plays into it, and a
// scratch folder for what the peers write, removed afterwards. [main-thread]
#pragma once

#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/SenderTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace orvane::srt::test
{

class SenderFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/orvane-srt-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override
  {
    out.stop();
    feeder.reset();
    std::filesystem::remove_all(dir);
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  bool waitState(int state, std::chrono::milliseconds limit = ::tests::kLoadedMachineWait)
  {
    return waitFor([&] { return out.state() == state; }, limit);
  }

  // The sender's clock runs with the steady clock unless a test holds, sets or advances it; it
  // goes before the sender, which reads it until it is destroyed.
  TurnClock turns;
  SrtOutput out{turns.clock()};
  std::unique_ptr<Feeder> feeder;
  std::string dir;
};

} // namespace orvane::srt::test
