// Fuzzes the host's WAV reader with any bytes, from memory and, as the host reads its input,
// from a file (an in-memory one, so that no scratch file or folder is left behind): both either
// fail with the same text or give the same audio, in whole frames of one or two channels at a
// rate the host runs at, never more samples than the bytes can hold; read as standard input
// would be, they give a clear error or a format the host runs.
#include "host/SampleRateRange.h"
#include "host/WavFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t kPieceFrames = 1000;
constexpr uint32_t kRawChannels = 2;

void check(bool condition)
{
  if (!condition)
    std::abort();
}

// The file's audio read to its end in pieces.
std::vector<float> readAll(orvane::host::WavFile& wav)
{
  std::vector<float> all;
  std::vector<float> piece(kPieceFrames * wav.channels());
  std::string error;
  size_t got = 0;
  do
  {
    check(wav.read(piece.data(), kPieceFrames, got, error));
    all.insert(all.end(), piece.begin(), piece.begin() + std::ptrdiff_t(got * wav.channels()));
  } while (got > 0);
  return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  orvane::host::WavFile decoded;
  std::string error;
  const bool decodes = decoded.decode(data, size, error);
  check(decodes || !error.empty());

  const int fd = memfd_create("wav", MFD_CLOEXEC);
  check(fd >= 0);
  check(size == 0 || ::write(fd, data, size) == ssize_t(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  orvane::host::WavFile opened;
  std::string fileError;
  const bool opens = opened.open(path, fileError);

  // The same bytes as a stream on standard input: a WAV when they begin as one, raw audio
  // otherwise; either way a clear error or a format the host runs.
  check(::lseek(fd, 0, SEEK_SET) == 0);
  orvane::host::WavFile streamed;
  std::string streamError;
  const std::atomic<bool> stop{false};
  if (streamed.openStream(fd, kRawChannels, stop, streamError))
  {
    check(streamed.channels() >= 1 && streamed.channels() <= 2);
    check(!streamed.isWav() || (streamed.sampleRate() >= orvane::host::kMinSampleRate &&
                                streamed.sampleRate() <= orvane::host::kMaxSampleRate));
  }
  else
    check(!streamError.empty());
  ::close(fd);
  check(opens == decodes);
  if (!decodes)
  {
    check(fileError == path + ": " + error);
    return 0;
  }

  for (orvane::host::WavFile* wav : {&decoded, &opened})
  {
    check(wav->channels() >= 1 && wav->channels() <= 2);
    check(wav->sampleRate() >= orvane::host::kMinSampleRate &&
          wav->sampleRate() <= orvane::host::kMaxSampleRate);
  }
  check(opened.channels() == decoded.channels() && opened.sampleRate() == decoded.sampleRate() &&
        opened.frames() == decoded.frames());
  const std::vector<float> samples = readAll(decoded);
  check(samples.size() == decoded.frames() * decoded.channels());
  check(samples.size() <= size / 2);
  const std::vector<float> fromFile = readAll(opened);
  check(fromFile.size() == samples.size());
  check(samples.empty() ||
        std::memcmp(fromFile.data(), samples.data(), samples.size() * sizeof(float)) == 0);
  return 0;
}
