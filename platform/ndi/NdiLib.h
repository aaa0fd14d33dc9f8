// Our declarations of the NDI runtime's version 6 interface, as far as Orvane uses it: the function
// table that the runtime's load entry returns and the records passed through it. Plain C types, so
// the plug-in and the runtime library agree on them without sharing any code. The runtime may be
// called from any thread; one send instance is used by one thread at a time.
#pragma once

#include <cstdint>

extern "C"
{

  // An opaque send instance: one NDI source on the network.
  typedef struct NDIlib_send_instance_type* NDIlib_send_instance_t;

  // How a source is created.
  struct NDIlib_send_create_t
  {
    const char* p_ndi_name; // the name asked for; the runtime adds the machine's name
    const char* p_groups;   // null: the default groups
    bool clock_video;       // true: send_send_video waits for the frame rate
    bool clock_audio;       // true: send_send_audio waits for the sample rate
  };

  // A source as the network sees it.
  struct NDIlib_source_t
  {
    const char* p_ndi_name;    // the full name, "MACHINE (name)"
    const char* p_url_address; // may be null
  };

  // One block of audio. Planar formats keep channel c at p_data + c * channel_stride_in_bytes.
  struct NDIlib_audio_frame_v3_t
  {
    int sample_rate;
    int no_channels;
    int no_samples;
    int64_t timecode; // in 100 ns units; NDIlib_send_timecode_synthesize lets the runtime choose
    uint32_t FourCC;
    const uint8_t* p_data;
    int channel_stride_in_bytes;
    const char* p_metadata; // null, or a UTF-8 XML text
    int64_t timestamp;
  };

  // The function table of the runtime. The pointers stay valid for the life of the process.
  struct NDIlib_v6
  {
    bool (*initialize)(void);
    const char* (*version)(void);
    bool (*is_supported_CPU)(void);
    NDIlib_send_instance_t (*send_create)(const NDIlib_send_create_t* p_create_settings);
    void (*send_destroy)(NDIlib_send_instance_t p_instance);
    int (*send_get_no_connections)(NDIlib_send_instance_t p_instance, uint32_t timeout_in_ms);
    const NDIlib_source_t* (*send_get_source_name)(NDIlib_send_instance_t p_instance);
    void (*send_send_audio_v3)(NDIlib_send_instance_t p_instance,
                               const NDIlib_audio_frame_v3_t* p_audio_data);
  };

  // The runtime's load entry: its function table, or null when the runtime cannot start.
  typedef const NDIlib_v6* (*NDIlib_v6_3_load_t)(void);

} // extern "C"

namespace ndilib
{

// The name under which the runtime exports its NDIlib_v6_3_load_t entry.
inline constexpr char kLoadSymbol[] = "NDIlib_v6_3_load";

// A FourCC as the runtime reads it: the first character in the lowest byte.
constexpr uint32_t fourCC(char a, char b, char c, char d)
{
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}

// Planar 32-bit float audio.
inline constexpr uint32_t kFourCCPlanarFloat = fourCC('F', 'L', 'T', 'p');

// The timecode that asks the runtime to synthesize one.
inline constexpr int64_t kTimecodeSynthesize = INT64_MAX;

} // namespace ndilib
