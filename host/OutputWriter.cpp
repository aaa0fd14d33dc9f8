/*
 * Runs the drain loop behind OutputWriter. The constructor sizes the ring, and start opens the
 * WavWriter before it launches the thread, so the thread only ever appends to an open file. run
 * moves chunks from the ring into the writer until it sees the finishing flag with the ring
 * already empty. finish joins the thread, and only then does the main thread touch mWriter or
 * mError again.
 */
#include "host/OutputWriter.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace orvane::host
{

namespace
{
constexpr size_t kRingSeconds = 4;
constexpr size_t kNominalRate = 48000;
constexpr size_t kRingBlocks = 16;
constexpr size_t kChunkFrames = 8192;
constexpr auto kIdleWait = std::chrono::milliseconds(5);
} // namespace

OutputWriter::OutputWriter(uint32_t channels, uint32_t maxFrames)
    : mChannels(channels)
    , mRing(std::max(kRingSeconds * kNominalRate, kRingBlocks * maxFrames) * channels)
{
}

OutputWriter::~OutputWriter()
{
  mFinishing.store(true);
  if (mThread.joinable())
    mThread.join();
}

bool OutputWriter::start(const std::string& path, uint32_t sampleRate, std::string& error)
{
  if (!mWriter.open(path, sampleRate, mChannels, error))
    return false;
  mThread = std::thread([this] { run(); });
  return true;
}

bool OutputWriter::finish(std::string& error)
{
  mFinishing.store(true, std::memory_order_release);
  if (mThread.joinable())
    mThread.join();
  if (mFailed.load())
  {
    if (mWriter.readerGone())
      return true;
    error = mError;
    return false;
  }
  return mWriter.finish(error);
}

void OutputWriter::run()
{
  std::vector<float> chunk(kChunkFrames * mChannels);
  for (;;)
  {
    // Read the finishing flag first: everything written before it was set is then in the ring.
    const bool finishing = mFinishing.load(std::memory_order_acquire);
    const size_t got = mRing.read(chunk.data(), chunk.size());
    if (got > 0)
    {
      // got counts samples, so it is divided by the channel count to give frames. On failure,
      // mError is left for finish to read after the join.
      if (!mWriter.append(chunk.data(), got / mChannels, mError))
      {
        mFailed.store(true, std::memory_order_release);
        return;
      }
      continue;
    }
    if (finishing)
      return;
    std::this_thread::sleep_for(kIdleWait);
  }
}

} // namespace orvane::host
