// A scripted stand-in for libsrt's socket calls: the test decides what each call gives (a call
// refused, a call that connects, breaks or is rejected, a caller that arrives at the listener,
// sends refused, messages dropped), and reads back which calls the sender made. [any-thread]
#pragma once

#include "orvane/srt/SrtSocketApi.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace orvane::srt::test
{

class ScriptedSrtApi : public SrtSocketApi
{
public:
  enum Call
  {
    kCreate,
    kOption,
    kConnect,
    kCallback,
    kBind,
    kListen,
    kCallerWaiting,
    kAccept,
    kSend,
    kDropTotal,
    kClose,
    kCallKinds,
  };

  static const char* name(Call call)
  {
    static const char* const kNames[kCallKinds] = {
        "create",         "option", "connect", "listen callback", "bind", "listen",
        "caller waiting", "accept", "send",    "drop total",      "close"};
    return kNames[call];
  }

  // Calls of `call` fail from now on, leaving `error` as the last error text; "" lets them pass.
  void fail(Call call, const std::string& error)
  {
    const std::lock_guard lock(mMutex);
    mFailing[call] = error;
  }
  // The latest call (the socket connect was given) reaches `state`, with `reason` as its reject
  // reason.
  void endCall(SRT_SOCKSTATUS state, int reason = SRT_REJ_UNKNOWN)
  {
    const std::lock_guard lock(mMutex);
    mSockets[mCall].state = state;
    mSockets[mCall].reject = reason;
  }
  void setState(SRTSOCKET socket, SRT_SOCKSTATUS state)
  {
    const std::lock_guard lock(mMutex);
    mSockets[socket].state = state;
  }
  // A caller with `streamId` (null for none) from `peer` reaches the listener: the admission hook
  // runs, as libsrt runs it, and a caller it admits waits to be accepted. The hook's result.
  int arrive(const char* streamId, const sockaddr_storage& peer)
  {
    srt_listen_callback_fn* hook = nullptr;
    void* opaque = nullptr;
    SRTSOCKET socket = SRT_INVALID_SOCK;
    {
      const std::lock_guard lock(mMutex);
      hook = mHook;
      opaque = mOpaque;
      socket = ++mNext;
      mArrived = socket;
      mSockets[socket].state = SRTS_CONNECTED;
    }
    if (hook == nullptr)
      return SRT_ERROR;
    const int admitted =
        hook(opaque, socket, kHandshakeVersion, reinterpret_cast<const sockaddr*>(&peer), streamId);
    const std::lock_guard lock(mMutex);
    if (admitted == 0)
      mWaiting.push_back({socket, peer});
    return admitted;
  }
  // Sends are refused (a receiver that does not take them) while set.
  void refuseSends(bool refuse)
  {
    const std::lock_guard lock(mMutex);
    mRefuseSends = refuse;
  }
  // libsrt's count of messages dropped unsent on `socket` rises by `messages`.
  void drop(SRTSOCKET socket, int messages)
  {
    const std::lock_guard lock(mMutex);
    mSockets[socket].dropped += messages;
  }

  int calls(Call call) const
  {
    const std::lock_guard lock(mMutex);
    return mCalls[call];
  }
  // The socket of the latest call, of the latest listener that listened, of the caller accepted
  // last.
  SRTSOCKET call() const { return latest(mCall); }
  SRTSOCKET listener() const { return latest(mListener); }
  SRTSOCKET accepted() const { return latest(mAccepted); }
  bool isOpen(SRTSOCKET socket) const
  {
    const std::lock_guard lock(mMutex);
    const auto found = mSockets.find(socket);
    return found != mSockets.end() && found->second.made && !found->second.closed;
  }
  // Sockets the sender made or accepted and has not closed.
  int openSockets() const
  {
    const std::lock_guard lock(mMutex);
    int open = 0;
    for (const auto& [socket, s] : mSockets)
      open += s.made && !s.closed ? 1 : 0;
    return open;
  }
  // The reason the admission hook gave the caller it refused; -1 when it gave none.
  int reasonGiven(SRTSOCKET socket) const
  {
    const std::lock_guard lock(mMutex);
    const auto found = mSockets.find(socket);
    return found == mSockets.end() ? -1 : found->second.reasonGiven;
  }
  // The socket of the caller that arrived last.
  SRTSOCKET arrived() const { return latest(mArrived); }
  int sent() const
  {
    const std::lock_guard lock(mMutex);
    return mSent;
  }

  SRTSOCKET createSocket() override
  {
    const std::lock_guard lock(mMutex);
    if (refused(kCreate))
      return SRT_INVALID_SOCK;
    const SRTSOCKET socket = ++mNext;
    mSockets[socket].made = true;
    return socket;
  }
  bool setOption(SRTSOCKET, SRT_SOCKOPT, const void*, int) override
  {
    const std::lock_guard lock(mMutex);
    return !refused(kOption);
  }
  bool connect(SRTSOCKET socket, const sockaddr*, int) override
  {
    const std::lock_guard lock(mMutex);
    if (refused(kConnect))
      return false;
    mCall = socket;
    mSockets[socket].state = SRTS_CONNECTING;
    return true;
  }
  bool setListenCallback(SRTSOCKET, srt_listen_callback_fn* hook, void* opaque) override
  {
    const std::lock_guard lock(mMutex);
    if (refused(kCallback))
      return false;
    mHook = hook;
    mOpaque = opaque;
    return true;
  }
  bool bind(SRTSOCKET, const sockaddr*, int) override
  {
    const std::lock_guard lock(mMutex);
    return !refused(kBind);
  }
  bool listen(SRTSOCKET socket, int) override
  {
    const std::lock_guard lock(mMutex);
    if (refused(kListen))
      return false;
    mListener = socket;
    mSockets[socket].state = SRTS_LISTENING;
    return true;
  }
  bool callerWaiting(SRTSOCKET listener) override
  {
    const std::lock_guard lock(mMutex);
    ++mCalls[kCallerWaiting];
    return listener == mListener && !mWaiting.empty();
  }
  SRTSOCKET accept(SRTSOCKET listener, sockaddr* address, int* length) override
  {
    const std::lock_guard lock(mMutex);
    ++mCalls[kAccept];
    if (listener != mListener || mWaiting.empty())
      return SRT_INVALID_SOCK;
    const Waiting next = mWaiting.front();
    mWaiting.pop_front();
    std::memcpy(address, &next.peer, std::min<std::size_t>(sizeof next.peer, *length));
    mAccepted = next.socket;
    mSockets[next.socket].made = true;
    return next.socket;
  }
  SRT_SOCKSTATUS state(SRTSOCKET socket) override
  {
    const std::lock_guard lock(mMutex);
    const auto found = mSockets.find(socket);
    if (found == mSockets.end() || found->second.closed)
      return SRTS_NONEXIST;
    return found->second.state;
  }
  int rejectReason(SRTSOCKET socket) override
  {
    const std::lock_guard lock(mMutex);
    return mSockets[socket].reject;
  }
  std::string rejectReasonText(int reason) override { return srt_rejectreason_str(reason); }
  void setRejectReason(SRTSOCKET socket, int reason) override
  {
    const std::lock_guard lock(mMutex);
    mSockets[socket].reasonGiven = reason;
  }
  std::string lastErrorText() override
  {
    const std::lock_guard lock(mMutex);
    return mLastError;
  }
  bool send(SRTSOCKET socket, const uint8_t*, std::size_t) override
  {
    const std::lock_guard lock(mMutex);
    ++mCalls[kSend];
    if (mRefuseSends || mSockets[socket].state != SRTS_CONNECTED)
      return false;
    ++mSent;
    return true;
  }
  bool unacknowledged(SRTSOCKET, std::size_t& packets) override
  {
    packets = 0;
    return true;
  }
  int peerLatencyMs(SRTSOCKET) override { return 0; }
  bool sendDropTotal(SRTSOCKET socket, int& dropped) override
  {
    const std::lock_guard lock(mMutex);
    ++mCalls[kDropTotal];
    dropped = mSockets[socket].dropped;
    return true;
  }
  void close(SRTSOCKET socket) override
  {
    const std::lock_guard lock(mMutex);
    ++mCalls[kClose];
    mSockets[socket].closed = true;
  }

private:
  static constexpr int kHandshakeVersion = 5;

  struct Socket
  {
    bool made = false; // by the sender, or accepted by it
    bool closed = false;
    SRT_SOCKSTATUS state = SRTS_INIT;
    int reject = SRT_REJ_UNKNOWN;
    int reasonGiven = -1;
    int dropped = 0;
  };
  struct Waiting
  {
    SRTSOCKET socket;
    sockaddr_storage peer;
  };

  // With mMutex held: counts the call and says whether it is to fail.
  bool refused(Call call)
  {
    ++mCalls[call];
    if (mFailing[call].empty())
      return false;
    mLastError = mFailing[call];
    return true;
  }
  SRTSOCKET latest(const SRTSOCKET& socket) const
  {
    const std::lock_guard lock(mMutex);
    return socket;
  }

  mutable std::mutex mMutex;
  std::array<std::string, kCallKinds> mFailing;
  std::array<int, kCallKinds> mCalls{};
  std::map<SRTSOCKET, Socket> mSockets;
  std::deque<Waiting> mWaiting;
  srt_listen_callback_fn* mHook = nullptr;
  void* mOpaque = nullptr;
  SRTSOCKET mNext = 1000;
  SRTSOCKET mCall = SRT_INVALID_SOCK;
  SRTSOCKET mListener = SRT_INVALID_SOCK;
  SRTSOCKET mAccepted = SRT_INVALID_SOCK;
  SRTSOCKET mArrived = SRT_INVALID_SOCK;
  std::string mLastError;
  bool mRefuseSends = false;
  int mSent = 0;
};

// An IPv4 or IPv6 caller's address.
inline sockaddr_storage peerAddress(const char* address, int port)
{
  sockaddr_storage peer{};
  if (std::strchr(address, ':') == nullptr)
  {
    auto& v4 = reinterpret_cast<sockaddr_in&>(peer);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &v4.sin_addr);
  }
  else
  {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(peer);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, address, &v6.sin6_addr);
  }
  return peer;
}

} // namespace orvane::srt::test
