// The stand-in NDI runtime: keeps the sources of this process under their names (a name that a
// live source holds is refused), names them as the network would ("MACHINE (name)"), reports a
// receiver count, checks every audio frame, records what it accepted and can write it to a WAV
// file. One instance per process; every function may be called from any thread (one lock).
#pragma once

#include "platform/ndi-runtime/CaptureWriter.h"
#include "platform/ndi-runtime/NdiRuntimeProbe.h"
#include "platform/ndi/NdiLib.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct NDIlib_send_instance_type
{
  std::string name;
  std::string fullName;
  NDIlib_source_t source{};
};

namespace ndilib
{

class StandInRuntime
{
public:
  static constexpr int kMinSampleRate = 1000;
  static constexpr int kMaxSampleRate = 768000;
  static constexpr int kMaxChannels = 16;
  static constexpr int64_t kRecordLimitFloats = int64_t{1} << 22;

  static StandInRuntime& instance();
  // Says how many frames the capture file left out, if any.
  ~StandInRuntime();

  // The load entry: `table`, or null under the "load" fault.
  const NDIlib_v6* load(const NDIlib_v6* table);
  bool initialize();
  bool supportedCpu();
  static const char* version();

  NDIlib_send_instance_t create(const NDIlib_send_create_t* settings);
  void destroy(NDIlib_send_instance_t instance);
  int connections(NDIlib_send_instance_t instance, uint32_t timeoutMs);
  const NDIlib_source_t* sourceName(NDIlib_send_instance_t instance);
  void sendAudio(NDIlib_send_instance_t instance, const NDIlib_audio_frame_v3_t* frame);

  int loads();
  int initializations();
  int cpuChecks();
  int liveSources();
  bool stats(const std::string& name, NdiRuntimeSourceStats& out);
  int64_t audio(const std::string& name, float* out, int64_t capacity);
  void forget();
  void setReceivers(const std::string& name, int receivers);
  int64_t captureSkipped();

  // True when NDI_RUNTIME_FAIL lists `fault`.
  static bool fault(const std::string& fault);
  // Why the frame is not one the runtime can send; empty when it is.
  static std::string checkFrame(const NDIlib_audio_frame_v3_t* frame);

private:
  struct Record
  {
    NdiRuntimeSourceStats stats{};
    std::vector<float> audio;
    int receivers = 0;
  };

  StandInRuntime();
  bool live(NDIlib_send_instance_t instance) const;
  void capture(const NDIlib_audio_frame_v3_t& frame);
  // Counts a frame the capture file leaves out; the first one is said on standard error.
  void skipCapture(const NDIlib_audio_frame_v3_t& frame);
  // The capture file cannot be made or written: says why, and leaves out every later frame.
  void failCapture(const std::string& error);

  std::mutex mMutex;
  std::string mMachine;
  std::map<std::string, Record> mRecords; // by the name asked for
  std::set<NDIlib_send_instance_t> mLive; // sources that exist now
  CaptureWriter mCapture;
  bool mCaptureFailed = false;
  int64_t mCaptureSkipped = 0;
  int mLoads = 0;
  int mInitializations = 0;
  int mCpuChecks = 0;
};

} // namespace ndilib
