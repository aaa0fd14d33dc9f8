// Test support for the end-to-end tests: child processes (ffmpeg, ffprobe, srt-live-transmit)
// started without a shell, waited for with a limit and killed when a test ends early, and the
// checks on what they decoded.
#pragma once

#include "tests/support/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <numbers>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvane::srt::test
{

class PeerProcess
{
public:
  // Starts `argv`; its standard output goes to `outputPath` (or /dev/null), its standard error
  // to `errorPath`, else to /dev/null, or appended to the file named by ORVANE_PEER_LOG when that
  // is set.
  explicit PeerProcess(const std::vector<std::string>& argv, const std::string& outputPath = "",
                       const std::string& errorPath = "")
  {
    const char* peerLog = std::getenv("ORVANE_PEER_LOG");
    const std::string errors = !errorPath.empty()   ? errorPath
                               : peerLog != nullptr ? std::string(peerLog)
                                                    : std::string("/dev/null");
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     outputPath.empty() ? "/dev/null" : outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ) != 0)
      mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PeerProcess() { kill(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return mPid > 0; }

  // True once the process has ended (or never started); an ended one is reaped.
  bool ended()
  {
    if (mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == mPid)
      mPid = -1;
    return mPid <= 0;
  }

  // The exit status, or -1 when it did not end within `limit` (it is then killed).
  int wait(std::chrono::milliseconds limit)
  {
    int status = 0;
    if (mPid > 0 &&
        ::tests::waitFor([&] { return waitpid(mPid, &status, WNOHANG) == mPid; }, limit))
    {
      mPid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    kill();
    return -1;
  }

  void kill()
  {
    if (mPid <= 0)
      return;
    ::kill(mPid, SIGKILL);
    waitpid(mPid, nullptr, 0);
    mPid = -1;
  }

  // Stops or continues the process (SIGSTOP, SIGCONT): a peer that hangs for a while.
  void freeze(bool frozen)
  {
    if (mPid > 0)
      ::kill(mPid, frozen ? SIGSTOP : SIGCONT);
  }

  // Asks it to finish (SIGINT, as a user's Ctrl-C) and waits up to `limit`.
  int interrupt(std::chrono::milliseconds limit)
  {
    if (mPid > 0)
      ::kill(mPid, SIGINT);
    return wait(limit);
  }

private:
  pid_t mPid = -1;
};

// Runs `argv` to its end (at most `limit`) and returns its standard output.
inline std::string capture(const std::vector<std::string>& argv, const std::string& path,
                           std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
  PeerProcess child(argv, path);
  child.wait(limit);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The strength of a sine of `hz` in one channel of interleaved floats, and of everything else.
struct ToneFit
{
  double amplitude = 0.0;
  double residualRms = 0.0;
};

// Fits over `count` frames from `first` on: short enough that the sender's drift control (at most
// 0.1 % of pace) cannot smear the phase.
inline ToneFit fitTone(const std::vector<float>& samples, int channels, int channel, double rate,
                       double hz, size_t first, size_t count)
{
  const size_t frames = std::min(samples.size() / static_cast<size_t>(channels), first + count);
  double c = 0.0, s = 0.0, energy = 0.0;
  size_t n = 0;
  for (size_t i = first; i < frames; ++i, ++n)
  {
    const double x = samples[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    c += x * std::cos(phase);
    s += x * std::sin(phase);
    energy += x * x;
  }
  ToneFit fit;
  if (n == 0)
    return fit;
  fit.amplitude = 2.0 * std::hypot(c, s) / static_cast<double>(n);
  const double rest = energy / static_cast<double>(n) - fit.amplitude * fit.amplitude / 2.0;
  fit.residualRms = std::sqrt(std::max(rest, 0.0));
  return fit;
}

} // namespace orvane::srt::test
