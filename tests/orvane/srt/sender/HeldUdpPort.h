// A UDP socket that holds a port for a test: bound until it goes or is released, so that no other
// program can take the port meanwhile, and answering nothing that arrives. [any-thread]
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane::srt::test
{

class HeldUdpPort
{
public:
  // Binds `port` (0: one the system picks) on `address` (host order).
  explicit HeldUdpPort(int port = 0, in_addr_t address = INADDR_LOOPBACK)
  {
    mFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(address);
    bound.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof bound;
    if (mFd < 0 || bind(mFd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
        getsockname(mFd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
    {
      release();
      return;
    }
    mPort = ntohs(bound.sin_port);
  }
  ~HeldUdpPort() { release(); }
  HeldUdpPort(const HeldUdpPort&) = delete;
  HeldUdpPort& operator=(const HeldUdpPort&) = delete;

  bool bound() const { return mFd >= 0; }
  // The held port, 0 when the bind failed.
  int port() const { return mPort; }
  // Frees the port (port() keeps naming it).
  void release()
  {
    if (mFd >= 0)
      close(mFd);
    mFd = -1;
  }

private:
  int mFd = -1;
  int mPort = 0;
};

} // namespace orvane::srt::test
