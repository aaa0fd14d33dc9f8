// The SRT socket calls the sender's connection steps make, behind one interface: libsrt in the
// plug-in (LibSrtApi), a scripted stand-in in tests. One instance serves one sender thread.
// [sender-thread], except where stated.
#pragma once

#include <srt/srt.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>

namespace orvane::srt
{

class SrtSocketApi
{
public:
  virtual ~SrtSocketApi() = default;

  // A new socket, or SRT_INVALID_SOCK.
  virtual SRTSOCKET createSocket() = 0;
  // False when the option was refused.
  virtual bool setOption(SRTSOCKET socket, SRT_SOCKOPT option, const void* value, int length) = 0;
  // Starts a call in the background (the socket does not block); false when it was refused.
  virtual bool connect(SRTSOCKET socket, const sockaddr* address, int length) = 0;
  // Has `hook` run with `opaque` for each caller that reaches the listener, on a thread of the
  // library's own; false when refused.
  virtual bool setListenCallback(SRTSOCKET listener, srt_listen_callback_fn* hook,
                                 void* opaque) = 0;
  virtual bool bind(SRTSOCKET socket, const sockaddr* address, int length) = 0;
  virtual bool listen(SRTSOCKET socket, int backlog) = 0;
  // True when a caller waits on `listener` to be accepted: a poll that returns at once.
  virtual bool callerWaiting(SRTSOCKET listener) = 0;
  // The caller waiting on `listener`, with its address, or SRT_INVALID_SOCK when none waits.
  virtual SRTSOCKET accept(SRTSOCKET listener, sockaddr* address, int* length) = 0;
  virtual SRT_SOCKSTATUS state(SRTSOCKET socket) = 0;
  // Why the call of `socket` failed, as one of the library's reject reasons.
  virtual int rejectReason(SRTSOCKET socket) = 0;
  virtual std::string rejectReasonText(int reason) = 0;
  // [any-thread] Tells a caller that the admission hook refused why; called from the hook.
  virtual void setRejectReason(SRTSOCKET socket, int reason) = 0;
  // The text of this thread's last failed call, with the system's reason when the library kept
  // one and its own text leaves it out.
  virtual std::string lastErrorText() = 0;
  // Sends one whole message without blocking; false when it was refused (it is lost).
  virtual bool send(SRTSOCKET socket, const uint8_t* data, std::size_t length) = 0;
  // Packets sent and not yet acknowledged by the receiver; false when unknown.
  virtual bool unacknowledged(SRTSOCKET socket, std::size_t& packets) = 0;
  // The latency the receiver plays out with, as the connection agreed it; 0 when unknown.
  virtual int peerLatencyMs(SRTSOCKET socket) = 0;
  // Messages the library accepted but dropped unsent on this connection so far; false when
  // unknown.
  virtual bool sendDropTotal(SRTSOCKET socket, int& dropped) = 0;
  // The result is of no use: a socket that will not close is gone to the sender all the same.
  virtual void close(SRTSOCKET socket) = 0;
};

} // namespace orvane::srt
