// Writes interleaved 32-bit float audio as a WAV file (format 3) through an OutputFile: a file
// appears under its name, with its sizes filled in, only when finish succeeds; into a FIFO or a
// device the header goes first with its sizes unknown (all bits set), as a stream's reader
// expects. One thread at a time (the host's output writer thread).
#pragma once

#include "host/OutputFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::host
{

class WavWriter
{
public:
  bool open(const std::string& path, uint32_t sampleRate, uint32_t channels, std::string& error);
  // Appends frames; audio beyond the format's 4 GiB limit is left out (see full()).
  bool append(const float* interleaved, size_t frames, std::string& error);
  // Fills in the sizes and renames the file into place (or closes the stream).
  bool finish(std::string& error);
  // Drops the file.
  void discard() { mFile.discard(); }

  uint64_t frames() const { return mFrames; }
  bool full() const { return mFull; }
  // True once a write found that the stream's reader closed it.
  bool readerGone() const { return mFile.readerGone(); }

  static constexpr size_t kHeaderSize = 58;

private:
  std::array<uint8_t, kHeaderSize> header() const;

  OutputFile mFile;
  uint32_t mSampleRate = 0;
  uint32_t mChannels = 0;
  uint64_t mFrames = 0;
  bool mFull = false;
};

} // namespace orvane::host
