// End-to-end delay of a click, in PCM: from the moment the host hands the block that holds it to
// the sender's capture input, to the moment ffmpeg, calling our listener on 127.0.0.1, writes the
// decoded click to its output pipe. Printed against the configured buffer plus SRT latency, for a
// few settings, side by side in one run. Goal: within 30 ms of buffer + latency.
#include "orvane/srt/SrtOutput.h"
#include "tests/orvane/srt/sender/FreeUdpPort.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using orvane::srt::test::freeUdpPort;

using Clock = std::chrono::steady_clock;
using orvane::srt::Settings;
using orvane::srt::SrtOutput;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kClickEvery = 24000; // frames: two clicks a second
constexpr int kClickFrames = 48;
constexpr float kClickLevel = 0.9f;
constexpr float kDetectLevel = 0.5f;
constexpr int kClicks = 12;
constexpr double kGoalSeconds = 0.030;

double seconds(Clock::time_point t)
{
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Plays silence with a click every kClickEvery frames into the input, in real time, and notes
// when each click went in (block hand-over time plus the click's place in the block).
class ClickSource
{
public:
  explicit ClickSource(orvane::stream::FeedInput& input)
      : mInput(input)
  {
    mInput.setSampleRate(kRate);
    mThread = std::thread([this] { loop(); });
  }
  ~ClickSource()
  {
    mStop = true;
    mThread.join();
  }
  std::vector<double> clickTimes()
  {
    const std::lock_guard lock(mMutex);
    return mTimes;
  }

private:
  void loop()
  {
    std::vector<double> left(kBlock);
    const double* inputs[] = {left.data(), left.data()};
    const auto start = Clock::now();
    long frame = 0;
    for (long block = 0; !mStop; ++block)
    {
      std::this_thread::sleep_until(start +
                                    std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(block * kBlock / kRate)));
      double clickAt = -1.0;
      for (int i = 0; i < kBlock; ++i, ++frame)
      {
        const long phase = frame % kClickEvery;
        left[i] = frame >= kClickEvery && phase < kClickFrames ? kClickLevel : 0.0;
        if (frame >= kClickEvery && phase == 0)
          clickAt = i / kRate;
      }
      const double now = seconds(Clock::now());
      mInput.push(inputs, 2, kBlock, 1.0f);
      if (clickAt >= 0.0)
      {
        const std::lock_guard lock(mMutex);
        mTimes.push_back(now + clickAt);
      }
    }
  }

  orvane::stream::FeedInput& mInput;
  std::atomic<bool> mStop{false};
  std::mutex mMutex;
  std::vector<double> mTimes;
  std::thread mThread;
};

// ffmpeg calling the listener, decoding to 32-bit floats on a pipe, flushed packet by packet.
// Returns the times at which each click's first frame came out of the pipe.
std::vector<double> receiveClicks(int port, int latencyMs, double limitSeconds)
{
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    return {};
  const std::string url = "srt://127.0.0.1:" + std::to_string(port) +
                          "?mode=caller&latency=" + std::to_string(latencyMs * 1000);
  std::vector<std::string> argv = {"ffmpeg",
                                   "-nostdin",
                                   "-v",
                                   "error",
                                   "-probesize",
                                   "32768",
                                   "-fflags",
                                   "nobuffer",
                                   "-flags",
                                   "low_delay",
                                   "-i",
                                   url,
                                   "-ac",
                                   "1",
                                   "-f",
                                   "f32le",
                                   "-c:a",
                                   "pcm_f32le",
                                   "-flush_packets",
                                   "1",
                                   "pipe:1"};
  std::vector<char*> args;
  for (std::string& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const bool spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::vector<double> arrivals;
  if (!spawned)
  {
    close(pipeFds[0]);
    return arrivals;
  }
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(limitSeconds));
  bool high = false;
  std::vector<float> chunk(4096);
  while (Clock::now() < end && arrivals.size() < kClicks)
  {
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    const ssize_t n = read(pipeFds[0], chunk.data(), chunk.size() * sizeof(float));
    if (n <= 0)
      break;
    const double now = seconds(Clock::now());
    for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof(float)); ++i)
    {
      const bool loud = std::fabs(chunk[i]) > kDetectLevel;
      if (loud && !high)
        arrivals.push_back(now);
      high = loud;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(pipeFds[0]);
  return arrivals;
}

struct Run
{
  int bufferMs;
  int latencyMs;
};

} // namespace

int main()
{
  std::printf("click delay, PCM, host input to ffmpeg's decoded output (%d clicks each)\n",
              kClicks);
  std::printf("  buffer  latency  expected   mean      min       max       mean-expected\n");
  bool allWithinGoal = true;
  for (const Run run : {Run{40, 200}, Run{100, 80}, Run{40, 40}, Run{10, 20}})
  {
    SrtOutput out;
    out.input().setDelaySeconds(run.bufferMs / 1000.0);
    ClickSource source(out.input());
    Settings s;
    s.mode = Settings::kModeListener;
    s.codec = Settings::kCodecPcm;
    s.port = freeUdpPort();
    s.latency = run.latencyMs;
    out.run(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::vector<double> arrivals = receiveClicks(s.port, run.latencyMs, 20.0);
    const std::vector<double> sent = source.clickTimes();
    out.stop();

    // Pair each arrival with the last click that went in before it.
    std::vector<double> delays;
    for (const double a : arrivals)
    {
      const auto it = std::upper_bound(sent.begin(), sent.end(), a);
      if (it != sent.begin())
        delays.push_back(a - *(it - 1));
    }
    // The first click may meet the receiver's start-up; it is left out.
    if (delays.size() > 1)
      delays.erase(delays.begin());
    const double expected = (run.bufferMs + run.latencyMs) / 1000.0;
    if (delays.empty())
    {
      std::printf("  %4d ms  %4d ms   no clicks received\n", run.bufferMs, run.latencyMs);
      allWithinGoal = false;
      continue;
    }
    double sum = 0.0;
    for (const double d : delays)
      sum += d;
    const double mean = sum / static_cast<double>(delays.size());
    const auto [lo, hi] = std::minmax_element(delays.begin(), delays.end());
    std::printf("  %4d ms  %4d ms  %6.1f ms  %6.1f ms  %6.1f ms  %6.1f ms  %+6.1f ms\n",
                run.bufferMs, run.latencyMs, expected * 1000, mean * 1000, *lo * 1000, *hi * 1000,
                (mean - expected) * 1000);
    allWithinGoal = allWithinGoal && std::fabs(*hi - expected) <= kGoalSeconds &&
                    std::fabs(*lo - expected) <= kGoalSeconds;
  }
  std::printf("goal (every click within 30 ms of buffer + latency): %s\n",
              allWithinGoal ? "met" : "missed");
  return 0;
}
