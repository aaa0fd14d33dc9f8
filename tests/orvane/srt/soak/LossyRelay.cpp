/*
 * Relays UDP datagrams on loopback between callers and one target port, dropping each datagram on
 * a seeded random draw. The constructor binds the front socket to a system-chosen loopback port
 * and connects the back socket to the target. Only then does it start the forwarding thread; any
 * failed step leaves port 0 and no thread. The thread polls both sockets, drains a bounded burst
 * each way, and sends the target's replies to the last front-side sender. The destructor sets the
 * stop flag and joins before closing the sockets, so the thread never uses a closed descriptor.
 */
#include "tests/orvane/srt/soak/LossyRelay.h"

#include <arpa/inet.h>
#include <array>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::srt::test
{

namespace
{

// The poll timeout bounds how long the destructor waits for the thread to see mStop: about 20 ms.
constexpr int kPollMilliseconds = 20;
// Room for the largest UDP payload, so no datagram is cut short.
constexpr std::size_t kMaxDatagram = 65536;
constexpr int kBurst = 64;

sockaddr_in loopbackAddress(int port)
{
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

} // namespace

LossyRelay::LossyRelay(int targetPort, double lossShare, uint32_t seed)
    : mLossShare(lossShare)
{
  mFront = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  mBack = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system pick a free port, which getsockname then reads back.
  sockaddr_in front = loopbackAddress(0);
  const sockaddr_in target = loopbackAddress(targetPort);
  socklen_t length = sizeof front;
  if (mFront < 0 || mBack < 0 ||
      bind(mFront, reinterpret_cast<const sockaddr*>(&front), sizeof front) != 0 ||
      getsockname(mFront, reinterpret_cast<sockaddr*>(&front), &length) != 0 ||
      connect(mBack, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
    return;
  mPort = ntohs(front.sin_port);
  mThread = std::thread([this, seed] { run(seed); });
}

LossyRelay::~LossyRelay()
{
  mStop = true;
  if (mThread.joinable())
    mThread.join();
  if (mFront >= 0)
    close(mFront);
  if (mBack >= 0)
    close(mBack);
}

void LossyRelay::run(uint32_t seed)
{
  std::mt19937 random(seed);
  std::bernoulli_distribution lose(mLossShare);
  std::array<uint8_t, kMaxDatagram> buffer{};
  sockaddr_in caller{};
  bool haveCaller = false;
  while (!mStop)
  {
    pollfd fds[2] = {{mFront, POLLIN, 0}, {mBack, POLLIN, 0}};
    if (poll(fds, 2, kPollMilliseconds) <= 0)
      continue;
    // Up to kBurst datagrams each way per wake: enough for any stream here, and the loop stays
    // bounded while a peer floods.
    for (int i = 0; i < kBurst && (fds[0].revents & POLLIN); ++i)
    {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(mFront, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0)
        break;
      // Replies follow the latest sender, so a new caller takes over from the old one.
      caller = from;
      haveCaller = true;
      // A send that fails or is partial counts as neither forwarded nor dropped.
      if (lose(random))
        ++mDropped;
      else if (send(mBack, buffer.data(), static_cast<std::size_t>(n), MSG_DONTWAIT) == n)
        ++mForwarded;
    }
    for (int i = 0; i < kBurst && (fds[1].revents & POLLIN); ++i)
    {
      const ssize_t n = recv(mBack, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n <= 0)
        break;
      // Datagrams from the target before any caller has sent are read and discarded, since they
      // have nowhere to go.
      if (!haveCaller)
        continue;
      if (lose(random))
        ++mDropped;
      else if (sendto(mFront, buffer.data(), static_cast<std::size_t>(n), MSG_DONTWAIT,
                      reinterpret_cast<const sockaddr*>(&caller), sizeof caller) == n)
        ++mForwarded;
    }
  }
}

} // namespace orvane::srt::test
