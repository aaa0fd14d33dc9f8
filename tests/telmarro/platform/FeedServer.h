// Runs tests/telmarro/platform/feed_server.py on 127.0.0.1 for one test and reads its request
// log; also runs helper programs (openssl) without a shell.
#pragma once

#include "telmarro/platform/getJson.h"
#include "tests/telmarro/platform/TemporaryDirectory.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace telmarro::testing
{

// Starts `args` (looked up on PATH) and returns its pid.
inline pid_t spawnProgram(const std::vector<std::string>& args)
{
  std::vector<char*> argv;
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + args.front());
  return pid;
}

// Runs `args` to the end; its exit status.
inline int runProgram(const std::vector<std::string>& args)
{
  const pid_t pid = spawnProgram(args);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FeedServerOptions
{
  std::string certificate; // with `key`: serve https
  std::string key;
  std::string record; // a file the /feed route reads during each request
  std::string version = "0.5.0";
};

class FeedServer
{
public:
  FeedServer()
      : FeedServer(FeedServerOptions())
  {
  }

  explicit FeedServer(const FeedServerOptions& options)
      : secure(!options.certificate.empty())
  {
    const std::string portFile = (scratch.path() / "port").string();
    logFile = (scratch.path() / "requests.log").string();
    std::vector<std::string> args{
        "python3",     ORVANE_SOURCE_DIR "/tests/telmarro/platform/feed_server.py",
        "--port-file", portFile,
        "--log",       logFile,
        "--version",   options.version};
    if (secure)
      args.insert(args.end(), {"--tls", options.certificate, options.key});
    if (!options.record.empty())
      args.insert(args.end(), {"--record", options.record});
    pid = spawnProgram(args);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(portFile))
    {
      int status = 0;
      if (std::chrono::steady_clock::now() > giveUp || ::waitpid(pid, &status, WNOHANG) == pid)
        throw std::runtime_error("feed server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream(portFile) >> port;
  }

  ~FeedServer()
  {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  std::string url(const std::string& path) const
  {
    return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
  }

  // One line per request received so far: the path, " accept=", the Accept header.
  std::vector<std::string> requests() const
  {
    std::ifstream log(logFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
      lines.push_back(line);
    return lines;
  }

  // Lets every /held and /dribble request, now and later, go on to its end (plain http only).
  bool release() const
  {
    constexpr std::int32_t kReleaseTimeout = 20;
    constexpr std::int32_t kNoContent = 204;
    return platform::getJson(url("/release"), kReleaseTimeout).status == kNoContent;
  }

  // Waits up to `limit` for at least `count` requests.
  bool awaitRequests(std::size_t count, std::chrono::milliseconds limit) const
  {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (requests().size() < count)
    {
      if (std::chrono::steady_clock::now() > giveUp)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

private:
  TemporaryDirectory scratch;
  bool secure = false;
  std::string logFile;
  pid_t pid = 0;
  int port = 0;
};

} // namespace telmarro::testing
