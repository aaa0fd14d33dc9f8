/*
 * Implements the runtime behind the NDI function table. It counts entry calls and keeps a registry
 * of live send instances. For each source name it also keeps a record of statistics, interleaved
 * audio and a receiver count, which outlives the instance until forget is called. Faults are
 * looked up in the environment on each affected call. Accepted audio also goes to a CaptureWriter,
 * whose file is opened on the first frame. Each member that touches the counters, the registry or
 * the records takes mMutex.
 */
#include "platform/ndi-runtime/StandInRuntime.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ndilib
{

namespace
{

constexpr char kFaultVariable[] = "NDI_RUNTIME_FAIL";
constexpr char kCaptureVariable[] = "NDI_RUNTIME_CAPTURE";
constexpr char kMachineVariable[] = "NDI_RUNTIME_MACHINE";
constexpr char kVersion[] = "NDI stand-in runtime 6.3 (Orvane test build)";
constexpr char kFallbackMachine[] = "LOCALHOST";
constexpr size_t kMachineNameBytes = 256;

// A non-empty environment value wins. Otherwise the host name up to its first dot is used, in
// capitals; for example, studio.local becomes STUDIO. LOCALHOST is used when nothing is left.
std::string machineName()
{
  const char* pinned = std::getenv(kMachineVariable);
  if (pinned != nullptr && *pinned != '\0')
    return pinned;
  char host[kMachineNameBytes] = {};
  // Passing one byte less than the zeroed buffer keeps a terminator even when the host name fills
  // it.
  if (gethostname(host, sizeof host - 1) != 0)
    host[0] = '\0';
  std::string name(host, std::strcspn(host, "."));
  for (char& c : name)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name.empty() ? kFallbackMachine : name;
}

// Cuts the text to N - 1 bytes and always ends it with a terminator; for lastRejection that means
// at most 159 characters.
template <size_t N>
void copyText(char (&out)[N], const std::string& text)
{
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

} // namespace

StandInRuntime& StandInRuntime::instance()
{
  // Created once, on first use, and destroyed at process exit, which is when the destructor
  // reports the skipped count.
  static StandInRuntime runtime;
  return runtime;
}

StandInRuntime::StandInRuntime()
    : mMachine(machineName())
{
}

StandInRuntime::~StandInRuntime()
{
  if (mCaptureSkipped > 0)
    std::fprintf(stderr, "ndi-runtime: %lld audio frames were left out of the capture file\n",
                 static_cast<long long>(mCaptureSkipped));
}

// Reads the variable on every call, so a test can change the faults between calls. Entries must
// match exactly, with no trimming. For example, with "cpu,create", fault("create") misses "cpu"
// (end 3) and then matches at begin 4, but " create" would never match.
bool StandInRuntime::fault(const std::string& fault)
{
  const char* list = std::getenv(kFaultVariable);
  if (list == nullptr)
    return false;
  const std::string text(list);
  size_t begin = 0;
  while (begin <= text.size())
  {
    const size_t end = std::min(text.find(',', begin), text.size());
    if (text.compare(begin, end - begin, fault) == 0)
      return true;
    // end + 1 steps past the comma. After the last entry, begin becomes size + 1 and the loop
    // ends.
    begin = end + 1;
  }
  return false;
}

const NDIlib_v6* StandInRuntime::load(const NDIlib_v6* table)
{
  std::lock_guard lock(mMutex);
  ++mLoads;
  return fault("load") ? nullptr : table;
}

bool StandInRuntime::initialize()
{
  std::lock_guard lock(mMutex);
  ++mInitializations;
  return !fault("initialize");
}

bool StandInRuntime::supportedCpu()
{
  std::lock_guard lock(mMutex);
  ++mCpuChecks;
  return !fault("cpu");
}

const char* StandInRuntime::version()
{
  return kVersion;
}

NDIlib_send_instance_t StandInRuntime::create(const NDIlib_send_create_t* settings)
{
  if (settings == nullptr || settings->p_ndi_name == nullptr || settings->p_ndi_name[0] == '\0' ||
      fault("create"))
    return nullptr;
  const std::string name(settings->p_ndi_name);

  std::lock_guard lock(mMutex);
  // A name used by a live source is refused, but the name of a destroyed source may be used again.
  for (const NDIlib_send_instance_t other : mLive)
    if (other->name == name)
      return nullptr;

  auto instance = std::make_unique<NDIlib_send_instance_type>();
  instance->name = name;
  instance->fullName = mMachine + " (" + name + ")";
  // Points into the instance's own fullName. The instance lives on the heap and never moves, so
  // the pointer stays valid while it exists.
  instance->source.p_ndi_name = instance->fullName.c_str();
  instance->source.p_url_address = nullptr;

  // The record is keyed by the name asked for and survives earlier destructions, so creations
  // keeps adding up across them.
  Record& record = mRecords[name];
  NdiRuntimeSourceStats& stats = record.stats;
  stats.alive = 1;
  ++stats.creations;
  stats.clockVideo = settings->clock_video ? 1 : 0;
  stats.clockAudio = settings->clock_audio ? 1 : 0;
  stats.groupsNull = settings->p_groups == nullptr ? 1 : 0;
  // The unique_ptr still owns the instance during the insert, so a throw there frees it. After
  // release, the caller's handle owns it until destroy.
  mLive.insert(instance.get());
  return instance.release();
}

// Callers hold mMutex. A handle that was destroyed or never created is found missing without being
// dereferenced.
bool StandInRuntime::live(NDIlib_send_instance_t instance) const
{
  return instance != nullptr && mLive.count(instance) != 0;
}

void StandInRuntime::destroy(NDIlib_send_instance_t instance)
{
  std::lock_guard lock(mMutex);
  if (!live(instance))
    return;
  mLive.erase(instance);
  // The record is kept with alive cleared, so its stats and audio stay readable until forget.
  mRecords[instance->name].stats.alive = 0;
  delete instance;
}

int StandInRuntime::connections(NDIlib_send_instance_t instance, uint32_t timeoutMs)
{
  std::lock_guard lock(mMutex);
  if (!live(instance))
    return 0;
  Record& record = mRecords[instance->name];
  ++record.stats.polls;
  record.stats.pollTimeout = static_cast<int>(timeoutMs);
  return record.receivers;
}

const NDIlib_source_t* StandInRuntime::sourceName(NDIlib_send_instance_t instance)
{
  if (fault("source-name"))
    return nullptr;
  std::lock_guard lock(mMutex);
  return live(instance) ? &instance->source : nullptr;
}

// Returns an empty string for an acceptable frame, otherwise the message for the first check that
// fails. A frame may hold at most one second of audio; for example, 512 samples need a channel
// stride of at least 2048 bytes.
std::string StandInRuntime::checkFrame(const NDIlib_audio_frame_v3_t* frame)
{
  if (frame == nullptr)
    return "no frame";
  if (frame->FourCC != kFourCCPlanarFloat)
    return "FourCC " + std::to_string(frame->FourCC) + " is not planar float";
  if (frame->sample_rate < kMinSampleRate || frame->sample_rate > kMaxSampleRate)
    return "sample rate " + std::to_string(frame->sample_rate) + " is out of range";
  if (frame->no_channels < 1 || frame->no_channels > kMaxChannels)
    return "channel count " + std::to_string(frame->no_channels) + " is out of range";
  if (frame->no_samples < 1 || frame->no_samples > frame->sample_rate)
    return "sample count " + std::to_string(frame->no_samples) + " is out of range";
  if (frame->channel_stride_in_bytes < frame->no_samples * static_cast<int>(sizeof(float)))
    return "channel stride " + std::to_string(frame->channel_stride_in_bytes) +
           " is shorter than a channel";
  if (frame->p_data == nullptr)
    return "no audio data";
  return {};
}

void StandInRuntime::sendAudio(NDIlib_send_instance_t instance,
                               const NDIlib_audio_frame_v3_t* frame)
{
  std::lock_guard lock(mMutex);
  if (!live(instance))
    return;
  Record& record = mRecords[instance->name];
  NdiRuntimeSourceStats& stats = record.stats;
  const std::string rejection = checkFrame(frame);
  // A refused frame is counted along with its reason, and it reaches neither the recording nor the
  // capture file.
  if (!rejection.empty())
  {
    ++stats.rejected;
    copyText(stats.lastRejection, rejection);
    return;
  }

  ++stats.frames;
  stats.samples += frame->no_samples;
  stats.sampleRate = frame->sample_rate;
  stats.channels = frame->no_channels;
  stats.samplesPerFrame = frame->no_samples;
  stats.strideBytes = frame->channel_stride_in_bytes;
  stats.fourCC = frame->FourCC;
  stats.timecode = frame->timecode;
  stats.timestamp = frame->timestamp;
  stats.metadataNull = frame->p_metadata == nullptr ? 1 : 0;

  const int64_t floats = int64_t{frame->no_samples} * frame->no_channels;
  // Recording is all or nothing per frame. A frame that would pass kRecordLimitFloats is not
  // recorded, but it still updates the statistics and still goes to capture.
  if (static_cast<int64_t>(record.audio.size()) + floats <= kRecordLimitFloats)
  {
    // Interleaves the planar channels; for example, 2 channels of 3 samples are stored as L0 R0 L1
    // R1 L2 R2.
    for (int i = 0; i < frame->no_samples; ++i)
      for (int c = 0; c < frame->no_channels; ++c)
      {
        float sample = 0.0f;
        std::memcpy(&sample,
                    frame->p_data +
                        static_cast<size_t>(c) *
                            static_cast<size_t>(frame->channel_stride_in_bytes) +
                        static_cast<size_t>(i) * sizeof(float),
                    sizeof(float));
        record.audio.push_back(sample);
      }
  }
  capture(*frame);
}

void StandInRuntime::capture(const NDIlib_audio_frame_v3_t& frame)
{
  // After a failure the file is never reopened, and every later frame only adds to the skipped
  // count.
  if (mCaptureFailed)
  {
    skipCapture(frame);
    return;
  }
  std::string error;
  if (!mCapture.isOpen())
  {
    // Until the file opens, the variable is read on every frame, and while it is unset nothing is
    // captured or counted. The first frame's rate and channel count set the file's format.
    const char* path = std::getenv(kCaptureVariable);
    if (path == nullptr || path[0] == '\0')
      return;
    if (!mCapture.open(path, frame.sample_rate, frame.no_channels, error))
    {
      failCapture(error);
      return;
    }
  }
  if (!mCapture.accepts(frame))
  {
    skipCapture(frame);
    return;
  }
  if (!mCapture.append(frame, error))
    failCapture(error);
}

void StandInRuntime::failCapture(const std::string& error)
{
  mCaptureFailed = true;
  // The frame that failed is counted as skipped as well.
  ++mCaptureSkipped;
  std::fprintf(stderr, "ndi-runtime: %s; later frames are left out and counted\n", error.c_str());
}

void StandInRuntime::skipCapture(const NDIlib_audio_frame_v3_t& frame)
{
  // Because of the post-increment, only the first skip prints a message, and none is printed after
  // a failure, since failCapture has already reported it.
  if (mCaptureSkipped++ > 0 || mCaptureFailed)
    return;
  std::fprintf(stderr,
               "ndi-runtime: a %d-channel frame at %d Hz is left out of the capture file, which "
               "holds %d-channel audio at %d Hz; such frames are counted\n",
               frame.no_channels, frame.sample_rate, mCapture.channels(), mCapture.rate());
}

int StandInRuntime::loads()
{
  std::lock_guard lock(mMutex);
  return mLoads;
}

int StandInRuntime::initializations()
{
  std::lock_guard lock(mMutex);
  return mInitializations;
}

int StandInRuntime::cpuChecks()
{
  std::lock_guard lock(mMutex);
  return mCpuChecks;
}

int StandInRuntime::liveSources()
{
  std::lock_guard lock(mMutex);
  return static_cast<int>(mLive.size());
}

bool StandInRuntime::stats(const std::string& name, NdiRuntimeSourceStats& out)
{
  std::lock_guard lock(mMutex);
  const auto it = mRecords.find(name);
  if (it == mRecords.end())
    return false;
  out = it->second.stats;
  return true;
}

int64_t StandInRuntime::audio(const std::string& name, float* out, int64_t capacity)
{
  std::lock_guard lock(mMutex);
  const auto it = mRecords.find(name);
  if (it == mRecords.end())
    return 0;
  const std::vector<float>& audio = it->second.audio;
  // Copies at most capacity floats but returns the full count, so a call with capacity 0 learns
  // the size.
  const int64_t n = std::min<int64_t>(capacity, static_cast<int64_t>(audio.size()));
  if (out != nullptr && n > 0)
    std::copy_n(audio.begin(), n, out);
  return static_cast<int64_t>(audio.size());
}

void StandInRuntime::forget()
{
  std::lock_guard lock(mMutex);
  // Removes the records of destroyed sources, including any receiver counts set for them.
  std::erase_if(mRecords, [](const auto& entry) { return entry.second.stats.alive == 0; });
}

void StandInRuntime::setReceivers(const std::string& name, int receivers)
{
  std::lock_guard lock(mMutex);
  mRecords[name].receivers = receivers;
}

int64_t StandInRuntime::captureSkipped()
{
  std::lock_guard lock(mMutex);
  return mCaptureSkipped;
}

} // namespace ndilib
