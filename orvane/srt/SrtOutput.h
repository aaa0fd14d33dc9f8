// The SRT sender: sends the track's audio as one SRT stream (an MPEG transport stream of AAC-LC
// or SMPTE 302M PCM), calling a receiver or listening for one. Its own thread wakes every 2 ms,
// applies new settings, keeps the connection going and feeds the muxer chain from the capture
// ring. It reports a state, a problem text, the peer's address and a dropout count; nothing
// throws. A stop returns at once: the thread plays the stream out to the receiver and then ends
// (or carries on with the next run); destruction waits for it. [main-thread] unless stated.
#pragma once

#include "orvane/srt/Settings.h"
#include "orvane/stream/FeedInput.h"
#include "orvane/stream/FeedPump.h"
#include "orvane/stream/SenderLifecycle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace orvane::srt
{

class SrtSocketApi;

class SrtOutput
{
public:
  enum State
  {
    kStateStopped = 0,
    kStateNoHost = 1,      // caller mode without a host: nothing is attempted
    kStateCalling = 2,     // a call is due or under way
    kStateListening = 3,   // listening, or about to listen, for one receiver
    kStateConnected = 4,   // sending to the receiver in peer()
    kStateFailed = 5,      // a connection failure; the next attempt comes kRetrySeconds later
    kStateBadSettings = 6, // nothing is attempted until the settings or the input format change
  };

  static constexpr double kRetrySeconds = 2.0;
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kKeyBytes = 16;
  static constexpr std::size_t kMinPassphraseBytes = 10;
  static constexpr std::size_t kMaxPassphraseBytes = 79;

  // Looks `host` up for a datagram socket to `port` and fills in its first address. False when
  // the name is unknown or gives no address. [sender-thread]; may block.
  using Resolver = std::function<bool(const std::string& host, int port, sockaddr_storage& address,
                                      socklen_t& length)>;
  // Seconds on a steady clock; called by the sender thread and by run.
  using Clock = stream::FeedPump::Clock;
  // Starts `body` on a new thread; may throw std::system_error like std::thread. [main-thread]
  using ThreadStarter = stream::SenderLifecycle::ThreadStarter;

  // `clock` is called for as long as the sender lives.
  explicit SrtOutput(Clock clock = stream::FeedPump::steadySeconds);
  ~SrtOutput();
  SrtOutput(const SrtOutput&) = delete;
  SrtOutput& operator=(const SrtOutput&) = delete;

  // [any-thread] The capture end the audio callback writes into.
  stream::FeedInput& input() { return mInput; }
  const stream::FeedInput& input() const { return mInput; }

  // Takes the settings (a change raises the generation the thread picks up at its next turn) and
  // starts the thread when it is not running. Called every 20 ms while the output should run.
  // Never waits for the network: a thread still playing out the stream of the last run starts
  // this run when it is done.
  void run(const Settings& settings);
  // Stops the capture and shows the stopped state at once, without waiting for the thread: that
  // plays out what the receiver still needs (bounded as the clean stop is) and then ends. The
  // problem text stays, unless the thread could not start (then state and problem go as well).
  void stop();
  bool running() const { return mLifecycle.running(); }

  // [any-thread] What the editor shows. A reader that sees a state and then reads the texts finds
  // those that the state was published with (or later ones).
  int state() const { return mState.load(std::memory_order_acquire); }
  int dropouts() const { return mDropouts.load(std::memory_order_relaxed); }
  std::string problem() const;
  std::string peer() const;
  // [any-thread] The state with the texts it was published with, read together: what the status
  // line shows, also while a connection begins or ends.
  struct Status
  {
    int state = kStateStopped;
    std::string problem;
    std::string peer;
    // The peer called in to the listener (worded so); false for the receiver a caller called.
    bool calledIn = false;
  };
  Status status() const;
  // [any-thread] Zeroes the dropout count; the thread starts counting again at its next turn.
  void resetDropouts();

  // Seams for tests; set them only while the sender is stopped (each waits for a thread that
  // still plays a stream out). Once stop has returned the thread calls neither the resolver nor
  // the thread starter, so they may go before the sender does; the publish hook must outlive the
  // sender. The thread starter must run the body it is given.
  void setResolver(Resolver resolver)
  {
    awaitStoppedThread();
    mResolver = std::move(resolver);
    mTestSeams = true;
  }
  void setThreadStarter(ThreadStarter starter) { mLifecycle.setThreadStarter(std::move(starter)); }
  // [sender-thread] Called with each state the thread is about to publish, before the sender's
  // mutex is taken: a test holds the thread there to bring a stop or a run in between.
  using PublishHook = std::function<void(int state)>;
  void setPublishHook(PublishHook hook)
  {
    awaitStoppedThread();
    mPublishHook = std::move(hook);
  }
  // The SRT socket calls of the connection steps (libsrt unless set). A thread keeps the one it
  // started with for as long as it runs, a play-out after stop included.
  void setSocketApi(std::shared_ptr<SrtSocketApi> api)
  {
    awaitStoppedThread();
    mSocketApi = std::move(api);
  }

  // The system's resolver (getaddrinfo, first address only).
  static bool resolveWithSystem(const std::string& host, int port, sockaddr_storage& address,
                                socklen_t& length);

private:
  class Loop;

  // [sender-thread] One run of the sender, known by its session (the lifecycle's thread body).
  void senderLoop(uint64_t session);
  // Joins a stopped sender's thread once it has played its stream out.
  void awaitStoppedThread() { mLifecycle.awaitStopped(); }
  // With mMutex held: the texts first (a null problem keeps the text), then the state.
  void setStatus(int state, const std::string* problem, const std::string& peer,
                 bool calledIn = false);
  // [sender-thread] setStatus for the run `session`; nothing once that run has been stopped or
  // followed by another. False when it published nothing.
  bool publish(uint64_t session, int state, const std::string* problem, const std::string& peer,
               bool calledIn = false);
  // [any-thread] The run `session` has not been stopped or followed by another.
  bool isCurrent(uint64_t session) const { return mLifecycle.current(session); }
  // The state a run with `settings` starts in, before the thread has called or listened.
  static int startingState(const Settings& settings);

  stream::FeedInput mInput;
  std::atomic<int> mState{kStateStopped}; // written under mMutex by the sender thread, run, stop
  std::atomic<int> mDropouts{0};          // written by the sender thread, zeroed by resetDropouts
  std::atomic<uint64_t> mGeneration{0};   // raised by run under mMutex; read first without it
  std::atomic<bool> mResetDropouts{false};
  mutable std::mutex mMutex;
  Settings mSettings;     // guarded by mMutex; written by run
  std::string mProblem;   // guarded by mMutex; written by the sender thread
  std::string mPeer;      // guarded by mMutex; written by the sender thread
  bool mCalledIn = false; // guarded by mMutex; written with mPeer
  std::mutex mSeamMutex;  // held by the sender thread while it calls the resolver
  Resolver mResolver;
  PublishHook mPublishHook;
  std::shared_ptr<SrtSocketApi> mSocketApi; // main thread while stopped; null for libsrt
  const Clock mClock;
  bool mTestSeams = false; // main thread: a test set the resolver
  // The thread, the run flag and the run's session; last, so that it goes first.
  stream::SenderLifecycle mLifecycle;
};

} // namespace orvane::srt
