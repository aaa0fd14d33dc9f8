// Writes the audio that reaches the stand-in NDI runtime into a 32-bit float WAV file, planar
// frames interleaved back. The header is brought up to date after every frame, so the file is
// whole at any moment a reader looks at it. Used under the runtime's lock, from any thread.
#pragma once

#include "platform/ndi/NdiLib.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ndilib
{

class CaptureWriter
{
public:
  CaptureWriter() = default;
  CaptureWriter(const CaptureWriter&) = delete;
  CaptureWriter& operator=(const CaptureWriter&) = delete;
  ~CaptureWriter();

  // Creates `path` for audio of `rate` and `channels`; false with `error` set when it cannot.
  bool open(const std::string& path, int rate, int channels, std::string& error);
  bool isOpen() const { return mFile != nullptr; }
  int rate() const { return mRate; }
  int channels() const { return mChannels; }
  // True when a frame of this rate and channel count can go into the open file.
  bool accepts(const NDIlib_audio_frame_v3_t& frame) const;
  // Appends the frame's samples; false with `error` set when the file cannot take them.
  bool append(const NDIlib_audio_frame_v3_t& frame, std::string& error);

private:
  bool writeSizes();

  std::FILE* mFile = nullptr;
  int mRate = 0;
  int mChannels = 0;
  uint64_t mFrames = 0;
  std::vector<float> mInterleaved;
};

} // namespace ndilib
