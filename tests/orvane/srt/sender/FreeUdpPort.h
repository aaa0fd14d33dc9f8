// A UDP port on 127.0.0.1 for code under test that binds the port itself. [any-thread]
#pragma once

#include "tests/orvane/srt/sender/HeldUdpPort.h"

namespace orvane::srt::test
{

// A UDP port on 127.0.0.1 that was free a moment ago. Code that binds it later may find it
// taken by another program in between; where a test can, it holds a HeldUdpPort instead, or it
// starts over with another port when the bind fails.
inline int freeUdpPort()
{
  return HeldUdpPort().port();
}

// True while some socket holds `port` on any address (a probe cannot bind it).
inline bool udpPortTaken(int port)
{
  return !HeldUdpPort(port, INADDR_ANY).bound();
}

} // namespace orvane::srt::test
