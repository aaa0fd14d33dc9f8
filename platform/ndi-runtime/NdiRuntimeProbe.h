// The stand-in NDI runtime's test side: what it saw of each source, the audio it received, and a
// receiver count that a test can set. A test finds the table with dlsym(handle, kProbeSymbol) in
// the same library the plug-in loaded. Every function may be called from any thread.
//
// The runtime's behaviour is steered by its environment:
//   NDI_RUNTIME_FAIL     a comma-separated list of faults, read when each affected call is made:
//                        "load" (the load entry returns null), "cpu" (the processor is refused),
//                        "initialize" (initialize returns false), "create" (every source creation
//                        is refused), "source-name" (send_get_source_name returns null).
//   NDI_RUNTIME_CAPTURE  a file that receives the audio of every accepted frame as a 32-bit float
//                        WAV file, planar frames interleaved back, in the format of the first
//                        frame. A frame the file cannot take (another format, or after a write
//                        error) is left out, said on standard error the first time and counted;
//                        the count is said again when the process exits.
//   NDI_RUNTIME_MACHINE  the machine name that starts every full source name, in place of the
//                        host's name in capitals; read once, when the runtime first starts.
#pragma once

#include <cstdint>

extern "C"
{

  // What the runtime saw of the source created under one name (the name asked for).
  struct NdiRuntimeSourceStats
  {
    int alive;     // 1 while a source of this name exists
    int creations; // sources created under this name so far
    int clockVideo;
    int clockAudio;
    int groupsNull;
    int64_t frames;   // audio frames accepted
    int64_t rejected; // audio frames refused by the frame check
    int64_t samples;  // sample frames accepted
    int sampleRate;   // the last accepted frame's fields
    int channels;
    int samplesPerFrame;
    int strideBytes;
    uint32_t fourCC;
    int64_t timecode;
    int64_t timestamp;
    int metadataNull;
    int64_t polls;   // send_get_no_connections calls
    int pollTimeout; // the time-out of the last one, in ms
    char lastRejection[160];
  };

  struct NdiRuntimeProbe
  {
    // Calls of the load entry, of initialize and of is_supported_CPU.
    int (*loads)(void);
    int (*initializations)(void);
    int (*cpuChecks)(void);
    // Sources that exist now.
    int (*liveSources)(void);
    // 1 and fills `out` when a source was ever created under `name`, else 0.
    int (*stats)(const char* name, NdiRuntimeSourceStats* out);
    // Copies up to `capacity` floats of the interleaved audio accepted under `name` (each frame in
    // its own channel count) into `out`; returns how many there are in all.
    int64_t (*audio)(const char* name, float* out, int64_t capacity);
    // Forgets the stats and audio of every source that no longer exists.
    void (*forget)(void);
    // Receivers that send_get_no_connections reports for the source of `name` from now on.
    void (*setReceivers)(const char* name, int receivers);
    // Accepted frames that the capture file left out so far.
    int64_t (*captureSkipped)(void);
  };

  typedef const NdiRuntimeProbe* (*NdiRuntimeProbeEntry)(void);

} // extern "C"

namespace ndilib
{

inline constexpr char kProbeSymbol[] = "ndi_runtime_probe";

} // namespace ndilib
