// One NDI output: its sender thread publishes the track's audio as an NDI audio source under the
// requested name (or a numbered variant when the network already has that name), counts the
// receivers and reports a state and a problem text for the editor.
#pragma once

#include "orvane/stream/FeedInput.h"
#include "orvane/stream/FeedPump.h"
#include "orvane/stream/SenderLifecycle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvane::ndi
{

class NdiOutput
{
public:
  enum State : int
  {
    kOff = 0,
    kStarting = 1,
    kSending = 2,
    kUnavailable = 3,
    kCreateFailed = 4,
  };

  // Seconds on a steady clock; the sender thread calls it once at its start and once a turn.
  using Clock = stream::FeedPump::Clock;

  static constexpr double kRetrySeconds = 2.0;
  static constexpr double kReceiverPollSeconds = 0.25;
  static constexpr int kFirstNumber = 2;
  static constexpr int kLastNumber = 9;
  static constexpr const char* kCreateFailedText =
      "The NDI source could not be created. Trying again.";

  // `clock` is called for as long as the sender lives.
  explicit NdiOutput(Clock clock = stream::FeedPump::steadySeconds);
  ~NdiOutput();
  NdiOutput(const NdiOutput&) = delete;
  NdiOutput& operator=(const NdiOutput&) = delete;

  // [any-thread] The capture end that the render thread writes.
  stream::FeedInput& input() { return mInput; }
  const stream::FeedInput& input() const { return mInput; }

  // [main-thread] Publishes under `name`: starts the sender thread when it is not running; a
  // running thread takes a changed name at its next turn. A thread that cannot start shows the
  // retry state and is tried again by a run at least kRetrySeconds later (or after a stop). May
  // throw std::bad_alloc when memory runs out.
  void run(const std::string& name);
  // [main-thread] Stops the sender thread and waits for it; its source is gone on return. Without
  // a thread (also after one failed to start) it only sets the state to off.
  void stop();

  // [any-thread] Single words, written by the sender thread (and by run and stop around it).
  bool running() const { return mLifecycle.running(); }
  int state() const { return mState.load(); }
  int receivers() const { return mReceivers.load(); }
  int dropouts() const { return mDropouts.load(); }
  bool numbered() const { return mNumbered.load(); }
  // [main-thread] The editor's reset of the dropout counter.
  void resetDropouts();

  // [any-thread] Copies taken under the mutex.
  std::string problem() const;
  std::string name() const;
  std::string sourceName() const;
  // [any-thread]
  void setProblem(const std::string& text);

private:
  struct Sender;

  // [sender-thread] One run of the sender, known by its session (the lifecycle's thread body).
  void senderLoop(uint64_t session);
  // [sender-thread] Sets the state, and the problem text unless null, while `sender`'s run is
  // current; nothing once it has been stopped.
  void publish(const Sender& sender, int state, const std::string* problem);
  void turn(Sender& sender);
  bool takeRuntime(Sender& sender);
  void closeSource(Sender& sender);
  void createSource(Sender& sender);
  void sendBlocks(Sender& sender);
  void pollReceivers(Sender& sender);
  void recoverTurn(Sender& sender);

  stream::FeedInput mInput;
  std::atomic<int> mState{kOff};           // under mMutex: the sender thread while it runs, else
                                           // the main thread
  std::atomic<int> mReceivers{0};          // the sender thread; reset by stop
  std::atomic<int> mDropouts{0};           // the sender thread; zeroed by the editor's reset
  std::atomic<bool> mResetDropouts{false}; // set by the editor, taken by the sender thread
  std::atomic<bool> mNumbered{false};      // the sender thread

  mutable std::mutex mMutex;
  std::string mName;        // guarded by mMutex; written by the main thread
  uint64_t mGeneration = 0; // guarded by mMutex; raised by the main thread with each new name
  std::string mProblem;     // guarded by mMutex
  std::string mSourceName;  // guarded by mMutex; written by the sender thread

  const Clock mClock;
  // The thread, the run flag and the run's session; last, so that it goes first.
  stream::SenderLifecycle mLifecycle;
};

} // namespace orvane::ndi
