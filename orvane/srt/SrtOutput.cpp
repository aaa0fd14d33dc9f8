#include "orvane/srt/SrtOutput.h"

#include "orvane/srt/Chain.h"
#include "orvane/srt/LibSrtApi.h"
#include "orvane/srt/LossEvents.h"
#include "orvane/srt/SrtSocketApi.h"
#include "orvane/stream/FeedPump.h"
#include "orvane/stream/SrtAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <srt/access_control.h>
#include <srt/srt.h>
#include <sys/syslog.h>

namespace orvane::srt
{

namespace
{

constexpr uint64_t kNoGeneration = ~uint64_t{0};
constexpr int kListenBacklog = 1;
constexpr int kAddressBufferBytes = 128;
constexpr int kIpv4AddressBytes = 16;
constexpr int kAccept = 0;
constexpr int kRefuse = -1;
constexpr double kMaxRateForRounding = 1e9;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
// A receiver holds each packet for its latency before it hands it on, and libsrt drops what it
// still holds, on either side, when the connection closes: a clean stop keeps the connection
// open that long (plus a margin for a receiver on a busy machine, which hands packets on late),
// but never longer than kMaxPlayOutMs: at most that long does the plug-in's close wait, and a
// start that follows a stop. A latency of up to a second still ends whole.
constexpr int kPlayOutMarginMs = 250;
constexpr int kMaxPlayOutMs = 1500;
// How often libsrt's count of the messages it dropped unsent is read while connected.
constexpr double kDropReadSeconds = 1.0;

static_assert(sizeof(sockaddr_storage) >= kAddressBufferBytes);

// libsrt writes its log lines to the process's standard error unless it has a handler. The
// plug-in keeps no log and the host's standard error is not ours: every line goes here.
void dropLogLine(void*, int, const char*, int, const char*, const char*) {}

void startLibrary()
{
  static std::once_flag once;
  std::call_once(once,
                 []
                 {
                   srt_setloghandler(nullptr, &dropLogLine);
                   // Only what is worth formatting: the handler drops it all the same.
                   srt_setloglevel(LOG_CRIT);
                   srt_startup();
                 });
}

constexpr const char* kThreadName = "orvane-srt";

// On Linux the scheduler offers no quality-of-service class to an unprivileged thread; the
// sender runs at the default priority, under a name that profilers and `top -H` show.
void prepareThread()
{
  pthread_setname_np(pthread_self(), kThreadName);
}

bool isEnded(SRT_SOCKSTATUS status)
{
  return status == SRTS_BROKEN || status == SRTS_CLOSED || status == SRTS_NONEXIST;
}

bool isConnected(SrtSocketApi& api, SRTSOCKET socket)
{
  return socket != SRT_INVALID_SOCK && api.state(socket) == SRTS_CONNECTED;
}

// Packets libsrt holds for the socket that the receiver has not acknowledged yet.
std::size_t unacknowledged(SrtSocketApi& api, SRTSOCKET socket)
{
  std::size_t packets = 0;
  if (!isConnected(api, socket) || !api.unacknowledged(socket, packets))
    return 0;
  return packets;
}

bool holdsControlByte(const std::string& text)
{
  return std::any_of(text.begin(), text.end(),
                     [](char ch)
                     {
                       const auto byte = static_cast<unsigned char>(ch);
                       return byte < kFirstPrintable || byte == kDelete;
                     });
}

// Who may call in: one receiver at a time, and only with the exact stream id when one is set.
// libsrt runs the hook on a thread of its own.
struct Admission
{
  SrtSocketApi* api = nullptr; // set before any listener exists
  std::atomic<bool> busy{false};
  std::mutex mutex;
  std::string streamId; // guarded by mutex; written by the sender thread at a restart
};

bool admits(Admission& record, const char* streamId)
{
  if (record.busy.load())
    return false;
  const std::lock_guard lock(record.mutex);
  if (record.streamId.empty())
    return true;
  return streamId != nullptr && std::strlen(streamId) == record.streamId.size() &&
         record.streamId == streamId;
}

// A refused caller is told the application's own reason; libsrt would otherwise give it one that
// says its parameters were wrong.
int admit(void* opaque, SRTSOCKET socket, int, const sockaddr*, const char* streamId)
{
  auto& record = *static_cast<Admission*>(opaque);
  if (admits(record, streamId))
    return kAccept;
  record.api->setRejectReason(socket, SRT_REJX_FALLBACK);
  return kRefuse;
}

bool setOptions(SrtSocketApi& api, SRTSOCKET socket, const Settings& settings)
{
  const auto setFlag = [&api](SRTSOCKET s, SRT_SOCKOPT option, const void* value, int length)
  {
    return api.setOption(s, option, value, length);
  };
  const bool noBlocking = false;
  const int32_t latency = settings.latency;
  const int32_t connectTimeout = SrtOutput::kConnectTimeoutMs;
  const int32_t keyBytes = SrtOutput::kKeyBytes;
  if (!setFlag(socket, SRTO_SNDSYN, &noBlocking, sizeof noBlocking) ||
      !setFlag(socket, SRTO_RCVSYN, &noBlocking, sizeof noBlocking) ||
      !setFlag(socket, SRTO_LATENCY, &latency, sizeof latency) ||
      !setFlag(socket, SRTO_CONNTIMEO, &connectTimeout, sizeof connectTimeout))
    return false;
  if (!settings.passphrase.empty() && (!setFlag(socket, SRTO_PASSPHRASE, settings.passphrase.data(),
                                                static_cast<int>(settings.passphrase.size())) ||
                                       !setFlag(socket, SRTO_PBKEYLEN, &keyBytes, sizeof keyBytes)))
    return false;
  if (settings.mode == Settings::kModeCaller && !settings.streamId.empty() &&
      !setFlag(socket, SRTO_STREAMID, settings.streamId.data(),
               static_cast<int>(settings.streamId.size())))
    return false;
  return true;
}

std::string peerText(const sockaddr_storage& address)
{
  char text[INET6_ADDRSTRLEN] = {};
  int port = 0;
  if (address.ss_family == AF_INET)
  {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  }
  else if (address.ss_family == AF_INET6)
  {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  return orvane::stream::joinHostPort(text, port);
}

// The chain's messages onto the connection socket; a refused message is lost and the chain
// counts it.
class SocketSink : public MessageSink
{
public:
  explicit SocketSink(SrtSocketApi& api)
      : mApi(api)
  {
  }

  SRTSOCKET socket = SRT_INVALID_SOCK;

  bool send(const uint8_t* data, std::size_t length) override
  {
    return mApi.send(socket, data, length);
  }

private:
  SrtSocketApi& mApi;
};

// The sender's socket calls: the test's when it set them, else libsrt's.
std::shared_ptr<SrtSocketApi> socketApiOrLibSrt(std::shared_ptr<SrtSocketApi> api)
{
  return api != nullptr ? std::move(api) : std::make_shared<LibSrtApi>();
}

} // namespace

// Everything the sender thread keeps: lives on that thread's stack for as long as it runs.
class SrtOutput::Loop
{
public:
  Loop(SrtOutput& owner, uint64_t session)
      : mOwner(owner)
      , mSession(session)
      , mApiOwned(socketApiOrLibSrt(owner.mSocketApi))
      , mApi(*mApiOwned)
      , mSink(mApi)
  {
    mAdmission.api = &mApi;
  }
  ~Loop()
  {
    dropConnection();
    closeListener();
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  void run();

private:
  // This loop's run of the sender has not been stopped or followed by another.
  bool current() const { return mOwner.isCurrent(mSession); }
  // A receiver taken up after this run was stopped (or followed by another) is never shown: it
  // is let go at once with the run's listener, so that it gets nothing of a stream that has
  // ended, no play-out holds the port while the next run says it waits, and that run takes the
  // port up as soon as it starts.
  void publish(int state, const std::string& problem, const std::string& peer = {},
               bool calledIn = false)
  {
    if (!mOwner.publish(mSession, state, &problem, peer, calledIn) && state == kStateConnected)
    {
      // The listener first: no caller is admitted in between.
      closeListener();
      dropConnection();
    }
  }
  // The problem text of the last failure stays while the next attempt is under way.
  void publishKeepingProblem(int state) { mOwner.publish(mSession, state, nullptr, {}); }
  double clock() const { return mOwner.mClock(); }
  // The resolver seam, called only while this run is current: not once stop has returned.
  bool resolve(sockaddr_storage& address, socklen_t& length)
  {
    const std::lock_guard seams(mOwner.mSeamMutex);
    return current() && mOwner.mResolver(mSettings.host, mSettings.port, address, length);
  }
  void turn(double now);
  void restart();
  // The state that settings which cannot be tried give, with its text; kStateStopped when they
  // can be tried. Publishes nothing.
  int settingsProblem(const char*& text) const;
  // Publishes that state when there is one; true when the settings can be tried.
  bool checkSettings();
  void callerStep(double now);
  void listenerStep(double now);
  void connected(double now, const std::string& peer);
  void finishStream();
  // Counts what the receiver lost at `now` as dropouts (LossEvents).
  void countLosses(double now);
  // Counts libsrt's drops since the last read, at `now`.
  void countLibraryDrops(double now);
  void dropConnection();
  void closeListener();
  void fail(double now, const std::string& text);
  void invalid(const std::string& text);
  std::string hostPort() const
  {
    return orvane::stream::joinHostPort(mSettings.host, mSettings.port);
  }

  SrtOutput& mOwner;
  const uint64_t mSession;
  const std::shared_ptr<SrtSocketApi> mApiOwned; // for as long as the thread runs this loop
  SrtSocketApi& mApi;
  Settings mSettings; // in force
  uint64_t mGeneration = kNoGeneration;
  bool mApplied = false;
  bool mValid = false;
  SRTSOCKET mConnection = SRT_INVALID_SOCK;
  SRTSOCKET mListener = SRT_INVALID_SOCK;
  bool mConnected = false;
  Admission mAdmission; // does not move while a listener exists
  double mRetryTime = 0.0;
  stream::FeedPump mPump;
  Chain mChain;
  SocketSink mSink;
  LossEvents mLosses;
  int mLibraryDrops = 0;        // libsrt's count of dropped messages on this connection, last read
  double mLibraryDropsRead = 0; // when that was
  double mNow = 0;              // the time of the turn under way, on the loop's own clock
};

void SrtOutput::Loop::run()
{
  prepareThread();
  startLibrary();
  mPump.start(mOwner.mInput);
  const double start = clock();
  while (current())
  {
    const double now = clock() - start;
    try
    {
      turn(now);
    }
    catch (const std::exception& error)
    {
      invalid(std::string("The SRT sender failed (") + error.what() + ").");
    }
    std::this_thread::sleep_for(stream::FeedPump::kTurn);
    mApplied = true;
  }
  finishStream();
}

void SrtOutput::Loop::turn(double now)
{
  mNow = now;
  // run raises the generation under the mutex together with the settings: the lock is taken
  // only once it moved, and then finds those settings or later ones.
  if (mOwner.mGeneration.load(std::memory_order_relaxed) != mGeneration)
  {
    const std::lock_guard lock(mOwner.mMutex);
    mSettings = mOwner.mSettings;
    mGeneration = mOwner.mGeneration.load(std::memory_order_relaxed);
    mApplied = false;
  }
  if (mPump.inputChanged(mOwner.mInput))
  {
    mPump.start(mOwner.mInput);
    mLosses.reset();
    mApplied = false;
  }
  mPump.setDelay(mOwner.mInput);
  if (mOwner.mResetDropouts.load(std::memory_order_relaxed) &&
      mOwner.mResetDropouts.exchange(false))
  {
    std::atomic<bool> request{true};
    mPump.resetDropouts(request);
    mLosses.reset();
  }
  if (!mApplied)
    restart();
  // A restart may have played a stream out while the sender was stopped: no new call then.
  if (mValid && current())
  {
    if (mSettings.mode == Settings::kModeCaller)
      callerStep(now);
    else
      listenerStep(now);
  }
  mPump.pull(now, [this](bool, int frames, int, const float* block)
             { mChain.pushBlock(block, frames, mConnected, mSink); });
  countLosses(now);
  mOwner.mDropouts.store(mPump.dropouts() + mLosses.count(), std::memory_order_relaxed);
}

void SrtOutput::Loop::restart()
{
  // While the old stream plays out, the line already says what the new settings do: the old
  // receiver is not worded by the new mode ("it called in" for the caller's own target).
  if (mConnected)
  {
    const char* text = "";
    const int problem = settingsProblem(text);
    publish(problem == kStateStopped ? SrtOutput::startingState(mSettings) : problem, text);
  }
  finishStream();
  dropConnection();
  closeListener();
  mValid = false;
  mRetryTime = 0.0;
  if (!checkSettings())
    return;

  const double rate = mPump.startedRate();
  const int inputRate =
      std::isfinite(rate)
          ? static_cast<int>(std::lround(std::clamp(rate, 0.0, kMaxRateForRounding)))
          : 0;
  std::string error;
  if (!mChain.configure(mSettings, inputRate, mPump.channels(), error) || !mChain.restart(error))
  {
    invalid(error);
    return;
  }
  {
    const std::lock_guard lock(mAdmission.mutex);
    mAdmission.streamId = mSettings.streamId;
  }
  publish(mSettings.mode == Settings::kModeCaller ? kStateCalling : kStateListening, "");
  mValid = true;
}

// The checks run in this order and only the first failing one shows.
int SrtOutput::Loop::settingsProblem(const char*& text) const
{
  text = "";
  const bool caller = mSettings.mode == Settings::kModeCaller;
  if (caller && mSettings.host.empty())
    return kStateNoHost;
  const std::size_t phrase = mSettings.passphrase.size();
  if (phrase != 0 && (phrase < kMinPassphraseBytes || phrase > kMaxPassphraseBytes))
    text = "The passphrase must be 10 to 79 characters long.";
  else if (mSettings.port < Settings::kMinPort || mSettings.port > Settings::kMaxPort)
    text = "The port must be 1 to 65535.";
  else if (mSettings.streamId.size() > Settings::kMaxStreamIdBytes)
    text = "The stream id must be at most 512 bytes.";
  // A decoded host may hold NUL or control bytes; none of them may reach the resolver (a NUL
  // would cut the name short there and call another host).
  else if (caller && holdsControlByte(mSettings.host))
    text = "The host name holds a control character.";
  return *text == '\0' ? kStateStopped : kStateBadSettings;
}

bool SrtOutput::Loop::checkSettings()
{
  const char* text = "";
  const int problem = settingsProblem(text);
  if (problem == kStateBadSettings)
    invalid(text);
  else if (problem != kStateStopped)
    publish(problem, "");
  return problem == kStateStopped;
}

void SrtOutput::Loop::callerStep(double now)
{
  if (mConnection == SRT_INVALID_SOCK && now >= mRetryTime)
  {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!resolve(address, length))
    {
      fail(now, "Cannot find " + mSettings.host + ".");
      return;
    }
    mConnection = mApi.createSocket();
    if (mConnection == SRT_INVALID_SOCK || !setOptions(mApi, mConnection, mSettings) ||
        !mApi.connect(mConnection, reinterpret_cast<const sockaddr*>(&address),
                      static_cast<int>(length)))
    {
      fail(now, "Could not call " + hostPort() + " (" + mApi.lastErrorText() + ").");
      return;
    }
    publishKeepingProblem(kStateCalling);
  }
  if (mConnection == SRT_INVALID_SOCK)
    return;
  const SRT_SOCKSTATUS status = mApi.state(mConnection);
  if (status == SRTS_CONNECTED && !mConnected)
    connected(now, hostPort());
  else if (isEnded(status))
  {
    const int reason = mApi.rejectReason(mConnection);
    if (mConnected)
      fail(now, "The receiver went away. Calling again.");
    else if (reason == SRT_REJ_UNKNOWN || reason == SRT_REJ_TIMEOUT)
      fail(now, "No answer from " + hostPort() + ".");
    else
      fail(now, "Refused by " + mSettings.host + ": " + mApi.rejectReasonText(reason) + ".");
  }
}

void SrtOutput::Loop::listenerStep(double now)
{
  // A listening socket that broke under us is closed and opened again after the retry delay.
  if (mListener != SRT_INVALID_SOCK && mConnection == SRT_INVALID_SOCK &&
      isEnded(mApi.state(mListener)))
  {
    fail(now, "Listening on port " + std::to_string(mSettings.port) + " ended.");
    return;
  }
  if (mListener == SRT_INVALID_SOCK && now >= mRetryTime)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(mSettings.port));
    mListener = mApi.createSocket();
    if (mListener == SRT_INVALID_SOCK || !setOptions(mApi, mListener, mSettings) ||
        !mApi.setListenCallback(mListener, &admit, &mAdmission) ||
        !mApi.bind(mListener, reinterpret_cast<const sockaddr*>(&address), kIpv4AddressBytes) ||
        !mApi.listen(mListener, kListenBacklog))
    {
      fail(now, "Cannot listen on port " + std::to_string(mSettings.port) + " (" +
                    mApi.lastErrorText() + ").");
      return;
    }
    publish(kStateListening, "");
  }
  // Accepting is tried only when a caller waits: libsrt fails an accept with nobody waiting at a
  // cost, every turn.
  if (mListener != SRT_INVALID_SOCK && mConnection == SRT_INVALID_SOCK &&
      mApi.callerWaiting(mListener))
  {
    sockaddr_storage address{};
    int length = kAddressBufferBytes;
    const SRTSOCKET accepted =
        mApi.accept(mListener, reinterpret_cast<sockaddr*>(&address), &length);
    if (accepted != SRT_INVALID_SOCK)
    {
      mConnection = accepted;
      mAdmission.busy.store(true);
      connected(now, peerText(address));
    }
  }
  if (mConnection != SRT_INVALID_SOCK && isEnded(mApi.state(mConnection)))
  {
    dropConnection();
    publish(kStateListening, "");
  }
}

// Each receiver gets a stream of its own: fresh tables, continuity counters and time stamps.
// The state says "connected" only together with the receiver's address.
void SrtOutput::Loop::connected(double now, const std::string& peer)
{
  mConnected = true;
  mLibraryDrops = 0;
  mLibraryDropsRead = now;
  mSink.socket = mConnection;
  std::string error;
  if (!mChain.restart(error))
  {
    dropConnection();
    closeListener();
    invalid(error);
    return;
  }
  // Worded by the mode that made the connection, not by the settings of a restart to come.
  publish(kStateConnected, "", peer, mSettings.mode == Settings::kModeListener);
}

// A clean stop (the host closes, the output is switched off, the settings change): the receiver
// gets the packets of the half-filled message, and the connection stays open until it has
// acknowledged everything and played it out, so that its last PES is whole. Bounded by
// kMaxPlayOutMs on the steady clock; a receiver that goes away ends the wait. Only this thread
// waits: stop has returned by then, and only the sender's destruction waits for the thread. The
// pump's next pull takes up what the host wrote into the ring meanwhile and leaves the target
// there, so that a stream that starts over comes back at the configured delay.
void SrtOutput::Loop::finishStream()
{
  if (!mConnected || !isConnected(mApi, mConnection))
    return;
  mChain.flush(mSink);
  using std::chrono::milliseconds;
  const auto start = std::chrono::steady_clock::now();
  const auto playedOut =
      start +
      milliseconds(std::min(mApi.peerLatencyMs(mConnection) + kPlayOutMarginMs, kMaxPlayOutMs));
  const auto limit = start + milliseconds(kMaxPlayOutMs);
  for (auto now = start; now < limit && isConnected(mApi, mConnection) &&
                         (now < playedOut || unacknowledged(mApi, mConnection) > 0);
       now = std::chrono::steady_clock::now())
    std::this_thread::sleep_for(stream::FeedPump::kTurn);
}

// The messages libsrt refused this turn, and once a second those it accepted but dropped unsent
// since the last read: a receiver that does not keep up (or a link that loses more than the
// latency can repair) leaves them too late to send. Those may have gone at any moment since that
// read.
void SrtOutput::Loop::countLosses(double now)
{
  mLosses.note(now, now, mChain.takeFailedMessages());
  if (mConnected && now - mLibraryDropsRead >= kDropReadSeconds)
    countLibraryDrops(now);
}

void SrtOutput::Loop::countLibraryDrops(double now)
{
  int total = 0;
  if (!mApi.sendDropTotal(mConnection, total))
    return;
  mLosses.note(mLibraryDropsRead, now, total - mLibraryDrops);
  mLibraryDrops = std::max(total, mLibraryDrops);
  mLibraryDropsRead = now;
}

void SrtOutput::Loop::dropConnection()
{
  // What libsrt dropped since its last read would be lost with the connection.
  if (mConnected)
    countLibraryDrops(mNow);
  if (mConnection != SRT_INVALID_SOCK)
  {
    mApi.close(mConnection);
    mConnection = SRT_INVALID_SOCK;
  }
  mSink.socket = SRT_INVALID_SOCK;
  mConnected = false;
  mAdmission.busy.store(false);
}

void SrtOutput::Loop::closeListener()
{
  if (mListener == SRT_INVALID_SOCK)
    return;
  mApi.close(mListener);
  mListener = SRT_INVALID_SOCK;
}

void SrtOutput::Loop::fail(double now, const std::string& text)
{
  dropConnection();
  closeListener();
  publish(kStateFailed, text);
  mRetryTime = now + kRetrySeconds;
}

void SrtOutput::Loop::invalid(const std::string& text)
{
  dropConnection();
  closeListener();
  mValid = false;
  publish(kStateBadSettings, text);
}

SrtOutput::SrtOutput(Clock clock)
    : mResolver(&SrtOutput::resolveWithSystem)
    , mClock(std::move(clock))
    , mLifecycle(mMutex, mInput, stream::SenderLifecycle::Stopping::kPlaysOut, mClock,
                 {
                     .body = [this](uint64_t session) { senderLoop(session); },
                     .starting = [this] { setStatus(startingState(mSettings), nullptr, {}); },
                     .stopped =
                         [this](bool afterFailedStart)
                     {
                       // The problem stays, unless it was the failed start's own.
                       const std::string none;
                       setStatus(kStateStopped, afterFailedStart ? &none : nullptr, {});
                     },
                     .startFailed =
                         [this](const std::string& reason)
                     {
                       const std::string problem =
                           "The sender thread could not start (" + reason + ").";
                       setStatus(kStateFailed, &problem, {});
                     },
                 })
{
}

SrtOutput::~SrtOutput()
{
  stop();
  awaitStoppedThread();
}

void SrtOutput::run(const Settings& settings)
{
  {
    const std::lock_guard lock(mMutex);
    if (!(settings == mSettings))
      ++mGeneration;
    mSettings = settings;
  }
  mLifecycle.run();
}

void SrtOutput::stop()
{
  mLifecycle.stop();
  // A test's resolver may go with the test's scope once stop returns, so a call to it still
  // under way ends first. The system's resolver lives as long as the process: a name lookup under
  // way never holds the stop up.
  if (mTestSeams)
  {
    const std::lock_guard seams(mSeamMutex);
  }
}

int SrtOutput::startingState(const Settings& settings)
{
  if (settings.mode != Settings::kModeCaller)
    return kStateListening;
  return settings.host.empty() ? kStateNoHost : kStateCalling;
}

std::string SrtOutput::problem() const
{
  const std::lock_guard lock(mMutex);
  return mProblem;
}

std::string SrtOutput::peer() const
{
  const std::lock_guard lock(mMutex);
  return mPeer;
}

SrtOutput::Status SrtOutput::status() const
{
  const std::lock_guard lock(mMutex);
  return Status{mState.load(std::memory_order_relaxed), mProblem, mPeer, mCalledIn};
}

void SrtOutput::resetDropouts()
{
  mDropouts.store(0, std::memory_order_relaxed);
  mResetDropouts.store(true);
}

void SrtOutput::setStatus(int state, const std::string* problem, const std::string& peer,
                          bool calledIn)
{
  if (problem != nullptr)
    mProblem = *problem;
  mPeer = peer;
  mCalledIn = calledIn;
  mState.store(state, std::memory_order_release);
}

bool SrtOutput::publish(uint64_t session, int state, const std::string* problem,
                        const std::string& peer, bool calledIn)
{
  if (mPublishHook)
    mPublishHook(state);
  return mLifecycle.publish(session, [&] { setStatus(state, problem, peer, calledIn); });
}

void SrtOutput::senderLoop(uint64_t session)
{
  try
  {
    Loop loop(*this, session);
    loop.run();
  }
  catch (const std::exception& error)
  {
    const std::string problem = std::string("The SRT sender failed (") + error.what() + ").";
    publish(session, kStateBadSettings, &problem, {});
  }
}

bool SrtOutput::resolveWithSystem(const std::string& host, int port, sockaddr_storage& address,
                                  socklen_t& length)
{
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
    return false;
  const bool found =
      list != nullptr && list->ai_addr != nullptr && list->ai_addrlen <= sizeof(sockaddr_storage);
  if (found)
  {
    std::memcpy(&address, list->ai_addr, list->ai_addrlen);
    length = list->ai_addrlen;
  }
  freeaddrinfo(list);
  return found;
}

} // namespace orvane::srt
