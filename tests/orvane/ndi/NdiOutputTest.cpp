#include "orvane/ndi/NdiOutput.h"

#include "orvane/stream/FeedPump.h"
#include "tests/orvane/ndi/NdiTestSupport.h"
#include "tests/orvane/stream/FeedTestWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace orvane::ndi
{
namespace
{

using testing::everCreated;
using testing::expectSourceName;
using testing::OtherSource;
using testing::runtimeProbe;
using testing::ScopedEnv;
using testing::sourceStats;
using testing::takeEveryName;
using testing::TestClock;
using ::tests::waitFor;

constexpr int kPlanarStrideBytes = 7680;

class NdiOutputTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(Runtime::get()->table, nullptr) << Runtime::get()->error;
    ASSERT_NE(runtimeProbe(), nullptr);
  }
  void TearDown() override { runtimeProbe()->forget(); }

  void waitForState(NdiOutput& output, int state)
  {
    ASSERT_TRUE(waitFor([&] { return output.state() == state; }))
        << "state " << output.state() << ", problem: " << output.problem();
  }

  TestClock clock;
};

// The runtime refuses a name that a live source holds; the sender then takes the lowest numbered
// name the runtime accepts, and shows the full name the runtime reports.
TEST_F(NdiOutputTest, TakenNamesGiveTheLowestFreeNumber)
{
  struct Case
  {
    std::vector<std::string> taken;
    std::string expected;
    bool numbered;
  };
  const Case cases[] = {
      {{}, "Orvane", false},
      {{"Orvane"}, "Orvane 2", true},
      {{"Orvane", "Orvane 2", "Orvane 3"}, "Orvane 4", true},
      {{"Orvane", "Orvane 3"}, "Orvane 2", true},
      {{"Orvane 2"}, "Orvane", false},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.expected);
    std::vector<std::unique_ptr<OtherSource>> others;
    for (const std::string& name : c.taken)
      others.push_back(std::make_unique<OtherSource>(name));

    NdiOutput output(clock.clock());
    output.run("Orvane");
    waitForState(output, NdiOutput::kSending);
    EXPECT_EQ(output.numbered(), c.numbered);
    expectSourceName(output.sourceName(), c.expected);
    EXPECT_EQ(output.problem(), "");
    EXPECT_EQ(output.name(), "Orvane");
    EXPECT_EQ(sourceStats(c.expected).alive, 1);

    output.stop();
    EXPECT_EQ(output.state(), NdiOutput::kOff);
    EXPECT_EQ(output.sourceName(), "");
    EXPECT_EQ(sourceStats(c.expected).alive, 0);
    others.clear();
    runtimeProbe()->forget();
  }
}

// With the name and all eight numbered names taken, the sender says so, keeps draining its ring
// and counting dropouts, and tries again 2 s later, not earlier; the problem goes once it sends.
TEST_F(NdiOutputTest, EveryNameTakenRetriesAfterTwoSeconds)
{
  const auto others = takeEveryName("Busy");

  NdiOutput output(clock.clock());
  output.input().setSampleRate(48000.0);
  output.run("Busy");
  waitForState(output, NdiOutput::kCreateFailed);
  EXPECT_EQ(output.problem(), "The NDI source could not be created. Trying again.");
  EXPECT_FALSE(output.numbered());
  EXPECT_EQ(output.sourceName(), "");

  // More than the ring holds arrives at once: the pump resyncs and counts a dropout.
  stream::testing::IndexWriter writer(output.input());
  const int kBurst = static_cast<int>(stream::FeedFifo::kCapacity) + 48000;
  for (int written = 0; written < kBurst; written += 480)
    writer.write(480);
  clock.set(0.1);
  clock.waitTurns();
  EXPECT_EQ(output.dropouts(), 1);
  const uint64_t drained = output.input().fifo()->read();
  EXPECT_GT(drained, 0u);
  for (int written = 0; written < 24000; written += 480)
    writer.write(480);
  clock.set(1.0);
  clock.waitTurns();
  EXPECT_GT(output.input().fifo()->read(), drained);
  EXPECT_EQ(output.dropouts(), 1);

  others[4]->release(); // "Busy 5"
  clock.set(1.999);
  clock.waitTurns();
  EXPECT_EQ(output.state(), NdiOutput::kCreateFailed);
  EXPECT_EQ(sourceStats("Busy 5").creations, 1); // the other program's only

  clock.set(2.0);
  waitForState(output, NdiOutput::kSending);
  expectSourceName(output.sourceName(), "Busy 5");
  EXPECT_EQ(sourceStats("Busy 5").alive, 1);
  EXPECT_TRUE(output.numbered());
  EXPECT_EQ(output.problem(), "");
}

// A new name while every creation fails waits for the next retry; the sender then uses it.
TEST_F(NdiOutputTest, NameChangeWhileCreationFailsWaitsForTheRetry)
{
  const auto others = takeEveryName("Held");

  NdiOutput output(clock.clock());
  output.run("Held");
  waitForState(output, NdiOutput::kCreateFailed);
  clock.set(0.5);
  output.run("Calm");
  clock.waitTurns();
  clock.set(1.99);
  clock.waitTurns();
  EXPECT_FALSE(everCreated("Calm"));
  EXPECT_EQ(output.state(), NdiOutput::kCreateFailed);

  clock.set(2.0);
  waitForState(output, NdiOutput::kSending);
  expectSourceName(output.sourceName(), "Calm");
  EXPECT_FALSE(output.numbered());
}

// A name change while sending replaces the source at once, without waiting for any retry time;
// the receiver count then comes from the new source.
TEST_F(NdiOutputTest, NameChangeRecreatesTheSource)
{
  NdiOutput output(clock.clock());
  output.run("First");
  waitForState(output, NdiOutput::kSending);
  runtimeProbe()->setReceivers("First", 3);
  clock.set(0.25);
  ASSERT_TRUE(waitFor([&] { return output.receivers() == 3; }));

  runtimeProbe()->setReceivers("Second", 1);
  output.run("Second");
  ASSERT_TRUE(waitFor([&] { return output.sourceName().ends_with("(Second)"); }));
  EXPECT_EQ(output.state(), NdiOutput::kSending);
  EXPECT_EQ(sourceStats("First").alive, 0);
  EXPECT_EQ(sourceStats("Second").creations, 1);
  EXPECT_TRUE(waitFor([&] { return output.receivers() == 1; }));
  EXPECT_EQ(output.name(), "Second");
}

// Receivers are asked for every 0.25 s of the sender's clock, without waiting.
TEST_F(NdiOutputTest, ReceiversArePolledEveryQuarterSecond)
{
  NdiOutput output(clock.clock());
  output.run("Polled");
  waitForState(output, NdiOutput::kSending);
  clock.waitTurns();
  EXPECT_EQ(sourceStats("Polled").polls, 1);
  EXPECT_EQ(sourceStats("Polled").pollTimeout, 0);

  runtimeProbe()->setReceivers("Polled", 4);
  clock.set(0.2499);
  clock.waitTurns();
  EXPECT_EQ(output.receivers(), 0);
  EXPECT_EQ(sourceStats("Polled").polls, 1);

  clock.set(0.25);
  clock.waitTurns();
  EXPECT_EQ(output.receivers(), 4);
  EXPECT_EQ(sourceStats("Polled").polls, 2);

  clock.set(0.49);
  clock.waitTurns();
  EXPECT_EQ(sourceStats("Polled").polls, 2);
  clock.set(0.5);
  clock.waitTurns();
  EXPECT_EQ(sourceStats("Polled").polls, 3);

  output.stop();
  EXPECT_EQ(output.receivers(), 0);
}

// Every block leaves as one planar float frame of the pump's block, at the rate the pump paces
// at, with the pump's 7680-byte row stride for mono too, and the audio arrives unchanged.
TEST_F(NdiOutputTest, FramesCarryThePumpsBlocks)
{
  struct Case
  {
    double hostRate;
    int channels;
    double pacingRate;
    int frameRate;
    int samples;
  };
  const Case cases[] = {
      {48000.0, 2, 48000.0, 48000, 480},      {44100.0, 1, 44100.0, 44100, 441},
      {192000.0, 2, 192000.0, 192000, 1920},  {0.0, 2, 1000.0, 1000, 10},
      {1000000.0, 1, 768000.0, 768000, 1920}, {22050.5, 2, 22050.5, 22051, 221},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.hostRate);
    const std::string name = "Frames " + std::to_string(c.hostRate);
    TestClock caseClock;
    NdiOutput output(caseClock.clock());
    output.input().setSampleRate(c.hostRate);
    output.input().setDelaySeconds(0.02);
    stream::testing::IndexWriter writer(output.input());
    output.run(name);
    writer.write(1, c.channels); // the channel count the pump starts with
    waitForState(output, NdiOutput::kSending);
    caseClock.waitTurns();

    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step)
    {
      writer.write(c.samples, c.channels);
      // Half a frame late, so that rounding cannot hold a due block back.
      caseClock.set((step * c.samples + 0.5) / c.pacingRate);
      caseClock.waitTurns();
    }
    output.stop();

    const NdiRuntimeSourceStats stats = sourceStats(name);
    EXPECT_EQ(stats.rejected, 0) << stats.lastRejection;
    EXPECT_EQ(stats.frames, kSteps);
    EXPECT_EQ(stats.sampleRate, c.frameRate);
    EXPECT_EQ(stats.channels, c.channels);
    EXPECT_EQ(stats.samplesPerFrame, c.samples);
    EXPECT_EQ(stats.strideBytes, kPlanarStrideBytes);
    EXPECT_EQ(stats.fourCC, ndilib::fourCC('F', 'L', 'T', 'p'));
    EXPECT_EQ(stats.timecode, INT64_MAX);
    EXPECT_EQ(stats.timestamp, 0);
    EXPECT_EQ(stats.metadataNull, 1);
    EXPECT_EQ(stats.clockAudio, 0);
    EXPECT_EQ(stats.clockVideo, 0);
    EXPECT_EQ(stats.groupsNull, 1);

    std::vector<float> audio(static_cast<size_t>(runtimeProbe()->audio(name.c_str(), nullptr, 0)));
    runtimeProbe()->audio(name.c_str(), audio.data(), static_cast<int64_t>(audio.size()));
    const size_t frames = audio.size() / static_cast<size_t>(c.channels);
    size_t first = 0;
    while (first < frames && audio[first * static_cast<size_t>(c.channels)] == 0.0f)
      ++first;
    ASSERT_LT(first, frames) << "no audio arrived";
    EXPECT_GE(frames - first, static_cast<size_t>(c.samples) * 2);
    for (size_t i = first; i < frames; ++i)
    {
      const float left = audio[i * static_cast<size_t>(c.channels)];
      ASSERT_EQ(left,
                audio[first * static_cast<size_t>(c.channels)] + static_cast<float>(i - first))
          << "frame " << i;
      if (c.channels == 2)
      {
        ASSERT_EQ(audio[i * 2 + 1], -left) << "frame " << i;
      }
    }
  }
}

// Stopping removes the source; running again with the same name makes a new one at the first turn.
TEST_F(NdiOutputTest, StopAndRunWithTheSameName)
{
  NdiOutput output(clock.clock());
  output.run("Again");
  waitForState(output, NdiOutput::kSending);
  const std::string full = output.sourceName();

  output.stop();
  EXPECT_FALSE(output.running());
  EXPECT_EQ(output.state(), NdiOutput::kOff);
  EXPECT_EQ(output.sourceName(), "");
  EXPECT_EQ(sourceStats("Again").alive, 0);
  output.stop();
  EXPECT_EQ(output.state(), NdiOutput::kOff);

  output.run("Again");
  waitForState(output, NdiOutput::kSending);
  EXPECT_EQ(output.sourceName(), full);
  EXPECT_EQ(sourceStats("Again").creations, 2);
  EXPECT_EQ(sourceStats("Again").alive, 1);
}

// Two senders that start together load the runtime once and share it; the second one that asks for
// the same name gets it numbered.
TEST(NdiOutputLoadTest, TwoSendersLoadTheRuntimeOnce)
{
  TestClock clock;
  NdiOutput a(clock.clock());
  NdiOutput b(clock.clock());
  a.run("Twin");
  b.run("Twin");
  ASSERT_TRUE(waitFor([&] { return a.state() == NdiOutput::kSending; })) << a.problem();
  ASSERT_TRUE(waitFor([&] { return b.state() == NdiOutput::kSending; })) << b.problem();
  ASSERT_NE(runtimeProbe(), nullptr);
  EXPECT_EQ(runtimeProbe()->loads(), 1);
  EXPECT_EQ(runtimeProbe()->initializations(), 1);
  EXPECT_EQ(runtimeProbe()->cpuChecks(), 1);
  EXPECT_NE(a.numbered(), b.numbered());
  EXPECT_TRUE(everCreated("Twin"));
  EXPECT_TRUE(everCreated("Twin 2"));
  a.stop();
  b.stop();
  runtimeProbe()->forget();
}

// The sender's time starts once the runtime has loaded, so that the load's time goes out neither
// as a burst of silent blocks nor as latency after it. The clock reads as if the load took 4 s.
TEST(NdiOutputLoadTest, TheSendersTimeStartsAfterTheRuntimeLoaded)
{
  if (testing::runtimeLoaded())
    GTEST_SKIP() << "an earlier test in this process loaded the runtime";
  std::atomic<double> afterLoad{4.0};
  std::atomic<long> calls{0};
  const auto waitTurns = [&]
  {
    const long target = calls.load() + 2;
    ASSERT_TRUE(waitFor([&] { return calls.load() >= target; }));
  };
  NdiOutput output(
      [&]
      {
        ++calls;
        return testing::runtimeLoaded() ? afterLoad.load() : 0.0;
      });
  output.run("Slow load");
  ASSERT_TRUE(waitFor([&] { return output.state() == NdiOutput::kSending; })) << output.problem();
  waitTurns();
  EXPECT_EQ(sourceStats("Slow load").frames, 0);
  afterLoad = 4.25;
  waitTurns();
  EXPECT_EQ(sourceStats("Slow load").frames, 25) << "a quarter of a second of 10 ms blocks";
  output.stop();
  runtimeProbe()->forget();
}

// A turn that throws (an allocation failing) leaves the source and retries like a refused creation.
TEST_F(NdiOutputTest, ExceptionInATurnBecomesTheRetryState)
{
  NdiOutput output(clock.clock());
  output.run("Fragile");
  waitForState(output, NdiOutput::kSending);
  clock.set(0.5);
  clock.waitTurns();
  clock.throwNext();
  waitForState(output, NdiOutput::kCreateFailed);
  EXPECT_EQ(output.problem(), "The NDI source could not be created. Trying again.");
  EXPECT_EQ(output.sourceName(), "");
  EXPECT_EQ(sourceStats("Fragile").alive, 0);
  EXPECT_TRUE(output.running());

  clock.set(2.49);
  clock.waitTurns();
  EXPECT_EQ(output.state(), NdiOutput::kCreateFailed);
  clock.set(2.5);
  waitForState(output, NdiOutput::kSending);
  EXPECT_EQ(output.problem(), "");
  EXPECT_EQ(sourceStats("Fragile").creations, 2);
}

// The runtime's own faults: every creation refused; no source record, so the requested name shows.
TEST_F(NdiOutputTest, RuntimeRefusals)
{
  {
    ScopedEnv fail("NDI_RUNTIME_FAIL", "create");
    NdiOutput output(clock.clock());
    output.run("Refused");
    waitForState(output, NdiOutput::kCreateFailed);
    EXPECT_EQ(output.problem(), "The NDI source could not be created. Trying again.");
    output.stop();
    EXPECT_EQ(output.problem(), "The NDI source could not be created. Trying again.");
  }
  {
    OtherSource other("Plain");
    ScopedEnv fail("NDI_RUNTIME_FAIL", "source-name");
    NdiOutput output(clock.clock());
    output.run("Plain");
    waitForState(output, NdiOutput::kSending);
    EXPECT_TRUE(output.numbered());
    EXPECT_EQ(output.sourceName(), "Plain");
    EXPECT_TRUE(everCreated("Plain 2"));
    output.stop();
  }
}

// Without a usable runtime the sender says why, sends nothing and stays so after a restart. Runs in
// a fresh process, whose runtime has never been loaded.
TEST(NdiOutputUnavailableTest, RuntimeThatRefusesTheProcessor)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("NDI_RUNTIME_FAIL", "cpu", 1);
        NdiOutput output;
        const char* expected = "This computer's processor is not one NDI supports.";
        bool ok = true;
        for (int attempt = 0; attempt < 2 && ok; ++attempt)
        {
          output.run("Orvane");
          ok = waitFor([&] { return output.state() == NdiOutput::kUnavailable; }) &&
               output.problem() == expected && output.sourceName().empty();
          output.stop();
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A sender thread that cannot start leaves the output stopped and in the retry state, with the
// render thread's writes closed; stop and a later run then work. Runs in a fresh process whose
// address space is capped so that no thread stack fits.
TEST(NdiOutputThreadStartTest, ThreadThatCannotStartIsRetriedByTheNextRun)
{
  if (kSanitized)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space cap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        NdiOutput output;
        output.input().open(); // the ring exists before the cap
        output.input().close();
        rlimit previous{};
        getrlimit(RLIMIT_AS, &previous);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
          if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
          std::fclose(statm);
        }
        constexpr rlim_t kSlack = 1 << 20;
        rlimit capped = previous;
        capped.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize()) + kSlack;
        setrlimit(RLIMIT_AS, &capped);
        output.run("Capped");
        const bool failed =
            !output.running() && output.state() == NdiOutput::kCreateFailed &&
            !output.input().isOpen() &&
            output.problem() == "The NDI source could not be created. Trying again.";
        setrlimit(RLIMIT_AS, &previous);
        output.stop();
        const bool stopped = output.state() == NdiOutput::kOff;
        output.run("Capped");
        const bool runs = output.running() && output.input().isOpen() &&
                          waitFor([&] { return output.state() == NdiOutput::kSending; });
        output.stop();
        std::exit(failed && stopped && runs ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace orvane::ndi
