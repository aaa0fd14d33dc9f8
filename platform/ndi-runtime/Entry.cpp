// The library's two exported entries: the NDI load entry with its function table, and the probe
// table for tests. Nothing throws out of the library: a failed allocation reads as a refusal.
#include "platform/ndi-runtime/StandInRuntime.h"

// extern "C" together with default visibility keeps both entry names unmangled and exported, so a
// loader can find them by name.
#define NDI_RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))

namespace ndilib
{

namespace
{

// Every call reaches the one process-wide runtime, which is created on first use.
StandInRuntime& runtime()
{
  return StandInRuntime::instance();
}

// Turns any exception into the failed value, so no exception crosses the C boundary. Result is
// deduced from failed, so call must return that same type.
template <typename Call, typename Result>
Result guarded(Call&& call, Result failed)
{
  try
  {
    return call();
  }
  catch (...)
  {
    return failed;
  }
}

bool initialize()
{
  return guarded([] { return runtime().initialize(); }, false);
}

const char* version()
{
  return StandInRuntime::version();
}

bool isSupportedCpu()
{
  return guarded([] { return runtime().supportedCpu(); }, false);
}

NDIlib_send_instance_t sendCreate(const NDIlib_send_create_t* settings)
{
  return guarded([settings] { return runtime().create(settings); },
                 static_cast<NDIlib_send_instance_t>(nullptr));
}

void sendDestroy(NDIlib_send_instance_t instance)
{
  // The lambda returns true only to give guarded a value; the result is thrown away.
  guarded(
      [instance]
      {
        runtime().destroy(instance);
        return true;
      },
      false);
}

int sendConnections(NDIlib_send_instance_t instance, uint32_t timeoutMs)
{
  return guarded([=] { return runtime().connections(instance, timeoutMs); }, 0);
}

const NDIlib_source_t* sendSourceName(NDIlib_send_instance_t instance)
{
  return guarded([instance] { return runtime().sourceName(instance); },
                 static_cast<const NDIlib_source_t*>(nullptr));
}

void sendAudio(NDIlib_send_instance_t instance, const NDIlib_audio_frame_v3_t* frame)
{
  guarded(
      [=]
      {
        runtime().sendAudio(instance, frame);
        return true;
      },
      false);
}

// Positional initialisation, so this order must match the field order of NDIlib_v6.
const NDIlib_v6 kTable = {initialize,  version,         isSupportedCpu, sendCreate,
                          sendDestroy, sendConnections, sendSourceName, sendAudio};

int probeLoads()
{
  return runtime().loads();
}

int probeInitializations()
{
  return runtime().initializations();
}

int probeCpuChecks()
{
  return runtime().cpuChecks();
}

int probeLiveSources()
{
  return runtime().liveSources();
}

int probeStats(const char* name, NdiRuntimeSourceStats* out)
{
  // Null arguments are answered with 0 before the runtime is reached.
  if (name == nullptr || out == nullptr)
    return 0;
  return guarded([=] { return runtime().stats(name, *out) ? 1 : 0; }, 0);
}

int64_t probeAudio(const char* name, float* out, int64_t capacity)
{
  // out may be null. The runtime then copies nothing and only the total count comes back.
  if (name == nullptr)
    return 0;
  return guarded([=] { return runtime().audio(name, out, capacity); }, int64_t{0});
}

void probeForget()
{
  runtime().forget();
}

void probeSetReceivers(const char* name, int receivers)
{
  if (name == nullptr)
    return;
  guarded(
      [=]
      {
        runtime().setReceivers(name, receivers);
        return true;
      },
      false);
}

int64_t probeCaptureSkipped()
{
  return runtime().captureSkipped();
}

// The same positional rule as kTable, this time against the fields of NdiRuntimeProbe.
const NdiRuntimeProbe kProbe = {probeLoads,       probeInitializations, probeCpuChecks,
                                probeLiveSources, probeStats,           probeAudio,
                                probeForget,      probeSetReceivers,    probeCaptureSkipped};

} // namespace

} // namespace ndilib

// Each call counts as a load. The table is returned unless the "load" fault is set, and an
// exception gives null.
NDI_RUNTIME_EXPORT const NDIlib_v6* NDIlib_v6_3_load(void)
{
  return ndilib::guarded([] { return ndilib::runtime().load(&ndilib::kTable); },
                         static_cast<const NDIlib_v6*>(nullptr));
}

NDI_RUNTIME_EXPORT const NdiRuntimeProbe* ndi_runtime_probe(void)
{
  // Hands out the probe table without touching the runtime.
  return &ndilib::kProbe;
}
