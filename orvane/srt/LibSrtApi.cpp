/*
 * Maps each SrtSocketApi call onto its libsrt counterpart and turns libsrt's return codes into
 * booleans. The only state is one epoll, created by the first watch, and the single listener it
 * watches. callerWaiting consults that poll before any accept; close takes a watched socket out of
 * the poll before closing it, and the destructor releases the poll.
 */
#include "orvane/srt/LibSrtApi.h"

#include <algorithm>
#include <system_error>

namespace orvane::srt
{

LibSrtApi::~LibSrtApi()
{
  // The poll is released only if one was made.
  if (mPoll != kNoPoll)
    srt_epoll_release(mPoll);
}

SRTSOCKET LibSrtApi::createSocket()
{
  return srt_create_socket();
}

bool LibSrtApi::setOption(SRTSOCKET socket, SRT_SOCKOPT option, const void* value, int length)
{
  return srt_setsockflag(socket, option, value, length) == 0;
}

bool LibSrtApi::connect(SRTSOCKET socket, const sockaddr* address, int length)
{
  return srt_connect(socket, address, length) != SRT_ERROR;
}

bool LibSrtApi::setListenCallback(SRTSOCKET listener, srt_listen_callback_fn* hook, void* opaque)
{
  return srt_listen_callback(listener, hook, opaque) == 0;
}

bool LibSrtApi::bind(SRTSOCKET socket, const sockaddr* address, int length)
{
  return srt_bind(socket, address, length) != SRT_ERROR;
}

bool LibSrtApi::listen(SRTSOCKET socket, int backlog)
{
  return srt_listen(socket, backlog) != SRT_ERROR;
}

bool LibSrtApi::watch(SRTSOCKET listener, bool& added)
{
  // Reset first so that every failing path reports false.
  added = false;
  if (mPoll == kNoPoll)
  {
    mPoll = srt_epoll_create();
    if (mPoll < 0)
    {
      // Reset on failure so that the next watch tries to create the poll again.
      mPoll = kNoPoll;
      return false;
    }
    // A poll whose listener libsrt closed under it then reports nothing, instead of an error.
    srt_epoll_set(mPoll, SRT_EPOLL_ENABLE_EMPTY);
  }
  // The same listener is already watched, so nothing changes, and `added` stays false.
  if (mWatched == listener)
    return true;
  // Only one socket is watched: the previous one is removed first.
  if (mWatched != SRT_INVALID_SOCK)
    srt_epoll_remove_usock(mPoll, mWatched);
  // Cleared before the add, so a failed add leaves no stale watched socket.
  mWatched = SRT_INVALID_SOCK;
  const int events = SRT_EPOLL_IN;
  if (srt_epoll_add_usock(mPoll, listener, &events) == SRT_ERROR)
    return false;
  mWatched = listener;
  added = true;
  return true;
}

// srt_accept on a listener with nobody waiting fails by throwing and catching an exception
// inside libsrt, which allocates: the poll comes first, and it allocates nothing.
bool LibSrtApi::callerWaiting(SRTSOCKET listener)
{
  // Without a poll only an accept can tell, and a caller that came before the poll watched the
  // listener shows in no poll.
  bool added = false;
  // True here means only "try accept": it covers a failed poll and a watch that has just begun.
  if (!watch(listener, added) || added)
    return true;
  SRT_EPOLL_EVENT ready{};
  // A zero timeout with room for one event returns at once; the result is true only when the
  // listener itself reports readable.
  return srt_epoll_uwait(mPoll, &ready, 1, 0) > 0 && ready.fd == listener &&
         (ready.events & SRT_EPOLL_IN) != 0;
}

SRTSOCKET LibSrtApi::accept(SRTSOCKET listener, sockaddr* address, int* length)
{
  return srt_accept(listener, address, length);
}

SRT_SOCKSTATUS LibSrtApi::state(SRTSOCKET socket)
{
  return srt_getsockstate(socket);
}

int LibSrtApi::rejectReason(SRTSOCKET socket)
{
  return srt_getrejectreason(socket);
}

std::string LibSrtApi::rejectReasonText(int reason)
{
  return srt_rejectreason_str(reason);
}

void LibSrtApi::setRejectReason(SRTSOCKET socket, int reason)
{
  srt_setrejectreason(socket, reason);
}

std::string LibSrtApi::lastErrorText()
{
  int systemError = 0;
  srt_getlasterror(&systemError);
  std::string text = srt_getlasterror_str();
  if (systemError != 0)
  {
    const std::string reason = std::error_code(systemError, std::system_category()).message();
    // The system reason is appended only if the libsrt text does not already contain it.
    if (text.find(reason) == std::string::npos)
      text += ": " + reason;
  }
  return text;
}

bool LibSrtApi::send(SRTSOCKET socket, const uint8_t* data, std::size_t length)
{
  return srt_sendmsg2(socket, reinterpret_cast<const char*>(data), static_cast<int>(length),
                      nullptr) != SRT_ERROR;
}

bool LibSrtApi::unacknowledged(SRTSOCKET socket, std::size_t& packets)
{
  std::size_t bytes = 0;
  // The byte count is fetched but unused; `packets` receives the unsent or unacknowledged packet
  // count.
  return srt_getsndbuffer(socket, &packets, &bytes) != SRT_ERROR;
}

int LibSrtApi::peerLatencyMs(SRTSOCKET socket)
{
  int32_t latency = 0;
  int length = sizeof latency;
  if (srt_getsockflag(socket, SRTO_PEERLATENCY, &latency, &length) == SRT_ERROR)
    return 0;
  // A failed query gives 0, and a negative latency is raised to 0.
  return std::max(latency, int32_t{0});
}

bool LibSrtApi::sendDropTotal(SRTSOCKET socket, int& dropped)
{
  SRT_TRACEBSTATS stats{};
  // A clear flag of 0 leaves libsrt's counters intact, so the total keeps growing across calls.
  if (srt_bstats(socket, &stats, 0) == SRT_ERROR)
    return false;
  dropped = stats.pktSndDropTotal;
  return true;
}

void LibSrtApi::close(SRTSOCKET socket)
{
  // The socket is taken out of the poll before closing, and mWatched is cleared so that the next
  // watch adds afresh.
  if (socket != SRT_INVALID_SOCK && socket == mWatched)
  {
    srt_epoll_remove_usock(mPoll, socket);
    mWatched = SRT_INVALID_SOCK;
  }
  srt_close(socket);
}

} // namespace orvane::srt
