// The SRT socket calls of the sender's connection steps, made on libsrt. Watching a listener for
// callers takes an epoll of libsrt's own, made at the first watch and released with this.
// [sender-thread], except where the interface says otherwise.
#pragma once

#include "orvane/srt/SrtSocketApi.h"

namespace orvane::srt
{

class LibSrtApi : public SrtSocketApi
{
public:
  LibSrtApi() = default;
  ~LibSrtApi() override;
  LibSrtApi(const LibSrtApi&) = delete;
  LibSrtApi& operator=(const LibSrtApi&) = delete;

  SRTSOCKET createSocket() override;
  bool setOption(SRTSOCKET socket, SRT_SOCKOPT option, const void* value, int length) override;
  bool connect(SRTSOCKET socket, const sockaddr* address, int length) override;
  bool setListenCallback(SRTSOCKET listener, srt_listen_callback_fn* hook, void* opaque) override;
  bool bind(SRTSOCKET socket, const sockaddr* address, int length) override;
  bool listen(SRTSOCKET socket, int backlog) override;
  bool callerWaiting(SRTSOCKET listener) override;
  SRTSOCKET accept(SRTSOCKET listener, sockaddr* address, int* length) override;
  SRT_SOCKSTATUS state(SRTSOCKET socket) override;
  int rejectReason(SRTSOCKET socket) override;
  std::string rejectReasonText(int reason) override;
  void setRejectReason(SRTSOCKET socket, int reason) override;
  std::string lastErrorText() override;
  bool send(SRTSOCKET socket, const uint8_t* data, std::size_t length) override;
  bool unacknowledged(SRTSOCKET socket, std::size_t& packets) override;
  int peerLatencyMs(SRTSOCKET socket) override;
  bool sendDropTotal(SRTSOCKET socket, int& dropped) override;
  void close(SRTSOCKET socket) override;

private:
  static constexpr int kNoPoll = -1;

  // Watches `listener` (and no other socket) for callers; false when libsrt would not. `added`
  // says that the watch began with this call.
  bool watch(SRTSOCKET listener, bool& added);

  int mPoll = kNoPoll;
  SRTSOCKET mWatched = SRT_INVALID_SOCK;
};

} // namespace orvane::srt
