// Fuzzes the host's WAV reader with any bytes: it either fails with a text or gives whole frames
// of one or two channels at a rate above 0, never more samples than the bytes can hold.
#include "host/WavFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  orvane::host::WavFile wav;
  std::string error;
  if (!wav.decode(data, size, error))
  {
    if (error.empty())
      std::abort();
    return 0;
  }
  if (wav.channels() < 1 || wav.channels() > 2 || wav.sampleRate() == 0 ||
      wav.samples().size() % wav.channels() != 0 || wav.samples().size() > size / 2)
    std::abort();
  return 0;
}
