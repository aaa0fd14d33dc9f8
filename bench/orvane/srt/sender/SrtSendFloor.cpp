// srt_send_floor: the least a sender of our stream can cost, for stream_cpu_bench.py to measure
// the SRT sender against. It listens on 127.0.0.1:PORT for one caller, then sends the bytes of a
// transport stream file (the chain's own output) in messages of the chain's size, at the pace the
// file's audio length gives, a 10 ms block's worth at a time, from one thread that wakes every 2 ms
// as the sender thread does and does nothing else: no feed, no muxing, no state. It ends after
// --duration seconds of sending. With --wake-only it opens nothing and sends nothing: its thread
// only wakes every 2 ms for S seconds, and it prints what that costs the thread.
//   srt_send_floor --port N --latency MS --audio-seconds S --duration S FILE.ts
//   srt_send_floor --wake-only S
#include <srt/srt.h>

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMessageBytes = 7 * 188; // as the chain sends
constexpr auto kTurn = std::chrono::milliseconds(2);
constexpr double kBlocksPerSecond = 100.0; // the sender's 10 ms blocks
constexpr const char* kThreadName = "floor-send";
constexpr int kBacklog = 1;

struct Options
{
  int port = 0;
  int latencyMs = 200;
  double audioSeconds = 0;
  double duration = 0;
  std::string path;
  double wakeOnly = 0;
};

bool parse(int argc, char** argv, Options& options)
{
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--port" && hasValue)
      options.port = std::atoi(argv[++i]);
    else if (arg == "--latency" && hasValue)
      options.latencyMs = std::atoi(argv[++i]);
    else if (arg == "--audio-seconds" && hasValue)
      options.audioSeconds = std::atof(argv[++i]);
    else if (arg == "--duration" && hasValue)
      options.duration = std::atof(argv[++i]);
    else if (arg == "--wake-only" && hasValue)
      options.wakeOnly = std::atof(argv[++i]);
    else if (options.path.empty() && arg[0] != '-')
      options.path = arg;
    else
      return false;
  }
  if (options.wakeOnly > 0)
    return true;
  return options.port > 0 && options.audioSeconds > 0 && options.duration > 0 &&
         !options.path.empty();
}

double threadCpuSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wakes every 2 ms for `seconds` and prints the thread's CPU time per second and per wake-up.
void wakeOnly(double seconds)
{
  pthread_setname_np(pthread_self(), kThreadName);
  const double cpu = threadCpuSeconds();
  const Clock::time_point start = Clock::now();
  const auto end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  long wakes = 0;
  for (Clock::time_point turn = start + kTurn; turn < end; turn += kTurn, ++wakes)
    std::this_thread::sleep_until(turn);
  const double used = threadCpuSeconds() - cpu;
  std::printf("%.3f ms/s %.1f us\n", 1000 * used / seconds,
              1e6 * used / static_cast<double>(wakes));
}

bool setFlag(SRTSOCKET socket, SRT_SOCKOPT option, const void* value, int length)
{
  return srt_setsockflag(socket, option, value, length) == 0;
}

// Listens, takes one caller and sends to it; returns the process's exit status.
int send(const Options& options, const std::vector<char>& stream)
{
  pthread_setname_np(pthread_self(), kThreadName);
  const SRTSOCKET listener = srt_create_socket();
  const int32_t latency = options.latencyMs;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(options.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener == SRT_INVALID_SOCK || !setFlag(listener, SRTO_LATENCY, &latency, sizeof latency) ||
      srt_bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
          SRT_ERROR ||
      srt_listen(listener, kBacklog) == SRT_ERROR)
  {
    std::fprintf(stderr, "srt_send_floor: cannot listen: %s\n", srt_getlasterror_str());
    return 1;
  }
  sockaddr_storage peer{};
  int peerLength = sizeof peer;
  const SRTSOCKET socket = srt_accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
  const bool noBlocking = false;
  if (socket == SRT_INVALID_SOCK || !setFlag(socket, SRTO_SNDSYN, &noBlocking, sizeof noBlocking))
  {
    std::fprintf(stderr, "srt_send_floor: no caller: %s\n", srt_getlasterror_str());
    return 1;
  }
  const std::size_t messages = stream.size() / kMessageBytes;
  const double perSecond = static_cast<double>(messages) / options.audioSeconds;
  const Clock::time_point start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(options.duration));
  uint64_t sent = 0;
  for (Clock::time_point turn = start; turn < end; turn += kTurn)
  {
    std::this_thread::sleep_until(turn);
    // The messages of each 10 ms block go together, as the chain makes them from one block.
    const auto blocks = static_cast<uint64_t>(
        std::chrono::duration<double>(Clock::now() - start).count() * kBlocksPerSecond);
    const auto due =
        static_cast<uint64_t>(static_cast<double>(blocks) * perSecond / kBlocksPerSecond);
    for (; sent < due; ++sent)
      srt_sendmsg2(socket, stream.data() + (sent % messages) * kMessageBytes,
                   static_cast<int>(kMessageBytes), nullptr);
  }
  srt_close(socket);
  srt_close(listener);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  Options options;
  if (!parse(argc, argv, options))
  {
    std::fprintf(stderr, "usage: srt_send_floor --port N --latency MS --audio-seconds S "
                         "--duration S FILE.ts\n       srt_send_floor --wake-only S\n");
    return 2;
  }
  if (options.wakeOnly > 0)
  {
    std::thread sleeper([&] { wakeOnly(options.wakeOnly); });
    sleeper.join();
    return 0;
  }
  std::ifstream file(options.path, std::ios::binary);
  const std::vector<char> stream{std::istreambuf_iterator<char>(file),
                                 std::istreambuf_iterator<char>()};
  if (stream.size() < kMessageBytes)
  {
    std::fprintf(stderr, "srt_send_floor: %s holds no whole message\n", options.path.c_str());
    return 1;
  }
  srt_startup();
  int status = 1;
  std::thread sender([&] { status = send(options, stream); });
  sender.join();
  srt_cleanup();
  return status;
}
