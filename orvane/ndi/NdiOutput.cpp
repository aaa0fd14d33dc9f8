/*
 * Runs the sender thread that mLifecycle starts for each run. Each turn loads the NDI runtime
 * once, picks up a changed name, creates or recreates the source, sends the feed's pending blocks
 * as planar float audio frames and polls the receiver count, then sleeps FeedPump::kTurn. The
 * thread's own state lives in a Sender. What the editor reads crosses over in atomics and, for the
 * name, problem and source name, in fields under mMutex. State and problem go through publish,
 * which the lifecycle lets through only while the thread's session is current.
 */
#include "orvane/ndi/NdiOutput.h"

#include "orvane/ndi/Runtime.h"
#include "orvane/stream/FeedPump.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

namespace orvane::ndi
{

namespace
{

// The niceness asked for the sender thread; refused silently where the process may not raise it.
constexpr int kSenderNice = -10;
// Each channel's row in the pump's buffer lies kRowStride floats from the next; NDI takes that
// distance in bytes.
constexpr int kPlanarStrideBytes = static_cast<int>(stream::FeedPump::kRowStride * sizeof(float));
// Enough characters for any number from kFirstNumber to kLastNumber.
constexpr size_t kNumberDigits = 12;

void raiseSenderPriority()
{
  // gettid names this thread, so only the sender's own priority is changed; the result is ignored.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kSenderNice);
}

} // namespace

// What the sender thread keeps between its turns.
struct NdiOutput::Sender
{
  const Runtime* runtime = nullptr;
  const NDIlib_v6* table = nullptr;
  NDIlib_send_instance_t source = nullptr;
  uint64_t session = 0; // the run this thread serves
  // False until the first turn, and reset after the runtime loads, so the sender's time restarts
  // at zero.
  bool clockStarted = false;
  double start = 0.0;
  // Seconds since start; every retry and poll time is measured on this scale.
  double now = 0.0;
  bool hasName = false;
  // The mGeneration that name was copied at.
  uint64_t generation = 0;
  std::string name;
  // Kept in the Sender so the pointer given to send_create stays valid while it is used.
  std::string numberedName;
  // The generation the last creation attempt served; a source with a different one was made for an
  // old name.
  uint64_t acted = 0;
  // Sender time before which neither the runtime nor a source is tried again.
  double retryAt = 0.0;
  double nextPoll = 0.0;
  stream::FeedPump pump;
};

NdiOutput::NdiOutput(Clock clock)
    : mClock(std::move(clock))
    , mLifecycle(mMutex, mInput, stream::SenderLifecycle::Stopping::kWaits, mClock,
                 {
                     .body = [this](uint64_t session) { senderLoop(session); },
                     .starting = [this] { mState.store(kStarting); },
                     .stopped =
                         [this](bool)
                     {
                       // The stopped thread's source is gone, so no receiver is counted.
                       mReceivers.store(0);
                       mState.store(kOff);
                     },
                     .startFailed =
                         [this](const std::string&)
                     {
                       // The ring or the thread could not be made: the retry state, as for a
                       // source that could not be created.
                       mProblem = kCreateFailedText;
                       mState.store(kCreateFailed);
                     },
                 })
{
}

NdiOutput::~NdiOutput()
{
  stop();
}

void NdiOutput::run(const std::string& name)
{
  try
  {
    std::lock_guard lock(mMutex);
    // Only a changed name raises the generation, so calling run again with the same name keeps the
    // source. If the copy throws, the generation is not raised.
    if (name != mName)
    {
      mName = name;
      ++mGeneration;
    }
  }
  catch (...)
  {
    // The name stays as it was; the next call offers it again.
  }
  mLifecycle.run();
}

void NdiOutput::stop()
{
  mLifecycle.stop();
}

void NdiOutput::resetDropouts()
{
  mDropouts.store(0);
  mResetDropouts.store(true);
}

std::string NdiOutput::problem() const
{
  std::lock_guard lock(mMutex);
  return mProblem;
}

std::string NdiOutput::name() const
{
  std::lock_guard lock(mMutex);
  return mName;
}

std::string NdiOutput::sourceName() const
{
  std::lock_guard lock(mMutex);
  return mSourceName;
}

void NdiOutput::setProblem(const std::string& text)
{
  std::lock_guard lock(mMutex);
  mProblem = text;
}

void NdiOutput::senderLoop(uint64_t session)
{
  raiseSenderPriority();
  Sender sender;
  sender.session = session;
  // The loop ends once stop or a new run makes this session stale. The source is then closed on
  // the thread that created it.
  while (mLifecycle.current(session))
  {
    try
    {
      turn(sender);
    }
    catch (...)
    {
      recoverTurn(sender);
    }
    // Sleeps after a failed turn as well, so a failure that repeats cannot spin.
    std::this_thread::sleep_for(stream::FeedPump::kTurn);
  }
  closeSource(sender);
}

void NdiOutput::publish(const Sender& sender, int state, const std::string* problem)
{
  mLifecycle.publish(sender.session,
                     [&]
                     {
                       if (problem != nullptr)
                         mProblem = *problem;
                       mState.store(state);
                     });
}

void NdiOutput::turn(Sender& sender)
{
  // On the first turn sender.now is still 0, and retryAt is 0, so the runtime is tried at once.
  const bool haveRuntime = takeRuntime(sender);
  const double t = mClock();
  if (!sender.clockStarted)
  {
    sender.start = t;
    sender.clockStarted = true;
  }
  sender.now = t - sender.start;
  if (!haveRuntime)
    return;

  {
    std::lock_guard lock(mMutex);
    // The name is copied under the mutex only when it is new, so the sender works on its own copy
    // afterwards.
    if (!sender.hasName || mGeneration != sender.generation)
    {
      sender.name = mName;
      sender.generation = mGeneration;
      sender.hasName = true;
    }
  }
  if (sender.source != nullptr && sender.generation != sender.acted)
  {
    closeSource(sender);
    // Clearing the retry time lets the new name be tried in this same turn.
    sender.retryAt = 0.0;
  }
  if (sender.source == nullptr && sender.now >= sender.retryAt)
    createSource(sender);

  sendBlocks(sender);
  mDropouts.store(sender.pump.dropouts());
  pollReceivers(sender);
}

bool NdiOutput::takeRuntime(Sender& sender)
{
  // Once the runtime has been taken, a missing table keeps every later turn idle. Only recoverTurn
  // clears sender.runtime.
  if (sender.runtime != nullptr)
    return sender.table != nullptr;
  if (sender.now < sender.retryAt)
    return false;
  sender.runtime = Runtime::get();
  sender.table = sender.runtime->table;
  if (sender.table == nullptr)
  {
    const std::string problem = sender.runtime->error;
    publish(sender, kUnavailable, &problem);
    return false;
  }
  // The sender's time starts once the runtime is there: a slow load must come out neither as a
  // burst of silent blocks nor as latency after it.
  sender.clockStarted = false;
  sender.retryAt = 0.0;
  // The pump starts only once the runtime exists, together with the clock reset above.
  sender.pump.start(mInput);
  return true;
}

void NdiOutput::closeSource(Sender& sender)
{
  // Can be called without a source; it still clears the receiver count and the source name.
  if (sender.source != nullptr)
  {
    sender.table->send_destroy(sender.source);
    sender.source = nullptr;
  }
  mReceivers.store(0);
  std::lock_guard lock(mMutex);
  mSourceName.clear();
}

void NdiOutput::createSource(Sender& sender)
{
  NDIlib_send_create_t settings{};
  settings.p_ndi_name = sender.name.c_str();
  settings.p_groups = nullptr;
  settings.clock_video = false;
  settings.clock_audio = false;
  NDIlib_send_instance_t source = sender.table->send_create(&settings);

  bool numbered = false;
  // A refused name is retried with a number: "Desk" becomes "Desk 2", then "Desk 3", up to "Desk
  // 9".
  for (int number = kFirstNumber; source == nullptr && number <= kLastNumber; ++number)
  {
    char digits[kNumberDigits];
    const auto end = std::to_chars(digits, digits + kNumberDigits, number).ptr;
    sender.numberedName.assign(sender.name);
    sender.numberedName += ' ';
    sender.numberedName.append(digits, end);
    settings.p_ndi_name = sender.numberedName.c_str();
    source = sender.table->send_create(&settings);
    // Stays false when the plain name worked or when every attempt failed.
    numbered = source != nullptr;
  }
  mNumbered.store(numbered);
  // Set even on failure, so turn does not treat the failure as a rename; the retry time alone
  // paces the next attempt.
  sender.acted = sender.generation;

  if (source == nullptr)
  {
    // A failure at sender time 3.1 is retried at 5.1, with kRetrySeconds = 2.
    sender.retryAt = sender.now + kRetrySeconds;
    const std::string problem = kCreateFailedText;
    publish(sender, kCreateFailed, &problem);
    return;
  }
  sender.source = source;
  const NDIlib_source_t* record = sender.table->send_get_source_name(source);
  {
    std::lock_guard lock(mMutex);
    // The name the runtime reports for the source is preferred; the requested name is the
    // fallback.
    if (record != nullptr && record->p_ndi_name != nullptr)
      mSourceName = record->p_ndi_name;
    else
      mSourceName = sender.name;
  }
  // An empty text clears any earlier problem once sending starts.
  const std::string none;
  publish(sender, kSending, &none);
  // A zero next-poll time makes pollReceivers count the receivers in this same turn.
  sender.nextPoll = 0.0;
}

void NdiOutput::sendBlocks(Sender& sender)
{
  stream::FeedPump& pump = sender.pump;
  if (pump.inputChanged(mInput))
    pump.start(mInput);
  pump.setDelay(mInput);
  pump.resetDropouts(mResetDropouts);

  // Frames carry the rate the pump paces at, so that a receiver plays them at the pace they come.
  const int rate = static_cast<int>(std::lround(pump.rate()));
  pump.pull(sender.now,
            [&sender, rate](bool, int frames, int channels, const float* buffer)
            {
              // Without a source the block is still pulled and then dropped, so the pump keeps its
              // pace.
              if (sender.source == nullptr)
                return;
              NDIlib_audio_frame_v3_t frame{};
              frame.sample_rate = rate;
              frame.no_channels = channels;
              frame.no_samples = frames;
              frame.timecode = ndilib::kTimecodeSynthesize;
              frame.FourCC = ndilib::kFourCCPlanarFloat;
              frame.p_data = reinterpret_cast<const uint8_t*>(buffer);
              frame.channel_stride_in_bytes = kPlanarStrideBytes;
              frame.p_metadata = nullptr;
              frame.timestamp = 0;
              sender.table->send_send_audio_v3(sender.source, &frame);
            });
}

void NdiOutput::pollReceivers(Sender& sender)
{
  if (sender.source == nullptr || sender.now < sender.nextPoll)
    return;
  // A timeout of 0 returns the current count without waiting.
  mReceivers.store(sender.table->send_get_no_connections(sender.source, 0));
  sender.nextPoll = sender.now + kReceiverPollSeconds;
}

void NdiOutput::recoverTurn(Sender& sender)
{
  // A turn that failed part-way (an allocation, in practice) is handled as a refused creation:
  // the source goes and the thread tries again after the retry time.
  try
  {
    closeSource(sender);
  }
  catch (...)
  {
  }
  // Drops a runtime without a table, so takeRuntime fetches it again after the retry time and
  // publishes the unavailable state again. Runtime::get still returns the same result.
  if (sender.runtime != nullptr && sender.table == nullptr)
    sender.runtime = nullptr;
  sender.retryAt = sender.now + kRetrySeconds;
  try
  {
    const std::string problem = kCreateFailedText;
    publish(sender, kCreateFailed, &problem);
  }
  catch (...)
  {
    // If copying the text throws, the state is still published and the problem text is left as it
    // was.
    publish(sender, kCreateFailed, nullptr);
  }
}

} // namespace orvane::ndi
