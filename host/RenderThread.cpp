/*
 * Runs the plug-in's render loop on its own thread over buffers allocated in the constructor.
 * run() waits for a preroll when streaming, then loops: it paces or waits on the source, reads one
 * block into mInput and calls Render. During Render, the plug-in pulls that block back through
 * supplyInput, which finds this object through its refCon and reads mBlockFrames. passOutput
 * interleaves the result into the output ring. The loop ends on stop(), at the end of totalFrames
 * or the source, or when Render fails, and then it sets mFinished.
 */
#include "host/RenderThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <pthread.h>

namespace orvane::host
{

namespace au = iplug::au;

namespace
{
using Clock = std::chrono::steady_clock;
// These go into the time stamp's flags below and mark its sample time and host time as filled in.
constexpr uint32_t kTimeStampSampleTimeValid = 1;
constexpr uint32_t kTimeStampHostTimeValid = 2;
constexpr uint32_t kStreamPrerollBlocks = 2;
// The polling step used while waiting for the source or for room in the output ring.
constexpr auto kWaitStep = std::chrono::microseconds(500);
// The name that `top -H` and profilers show for the thread.
constexpr const char* kThreadName = "orvane-render";
} // namespace

RenderThread::RenderThread(const Setup& setup)
    : mSetup(setup)
    , mInput(setup.channels, std::vector<float>(setup.maxFrames, 0.0f))
    , mOutput(setup.channels, std::vector<float>(setup.maxFrames, 0.0f))
    , mInterleaved(size_t(setup.maxFrames) * setup.channels, 0.0f)
{
  // The inner vectors are never resized after this, so these pointers into them stay valid for the
  // thread's life.
  for (auto& channel : mInput)
    mInputPointers.push_back(channel.data());
}

RenderThread::~RenderThread()
{
  stop();
}

void RenderThread::start()
{
  mThread = std::thread([this] { run(); });
}

void RenderThread::stop()
{
  // The pacer is stopped first so that a sleep in progress ends now and the loop sees the stop
  // before the join.
  mPacer.stop();
  if (mThread.joinable())
    mThread.join();
}

au::OSStatus RenderThread::supplyInput(void* refCon, uint32_t*, const au::AudioTimeStamp*,
                                       uint32_t inBusNumber, uint32_t inNumberFrames,
                                       au::AudioBufferList* ioData)
{
  auto* self = static_cast<RenderThread*>(refCon);
  if (!self || !ioData || inBusNumber != 0 || ioData->numberBuffers > au::kMaxBuffers)
    return au::kParamErr;
  if (inNumberFrames > self->mSetup.maxFrames)
    return au::kTooManyFramesToProcess;
  // Frames past the block that the source actually delivered are filled with zeros below.
  const uint32_t frames = std::min(inNumberFrames, self->mBlockFrames);
  for (uint32_t b = 0; b < ioData->numberBuffers; ++b)
  {
    au::AudioBuffer& buffer = ioData->buffers[b];
    // A bus asking for more buffers than the host has channels gets the last channel again.
    const float* source = self->mInput[std::min<size_t>(b, self->mInput.size() - 1)].data();
    if (!buffer.data)
    {
      // The plug-in asks for the host's own buffer, which holds silence past the block's frames.
      buffer.data = const_cast<float*>(source);
      // This is in range because inNumberFrames was checked against maxFrames, the size of each
      // host buffer.
      buffer.dataByteSize = inNumberFrames * uint32_t(sizeof(float));
      continue;
    }
    const uint32_t room = buffer.dataByteSize / uint32_t(sizeof(float));
    auto* out = static_cast<float*>(buffer.data);
    const uint32_t n = std::min(frames, room);
    std::memcpy(out, source, n * sizeof(float));
    // Zeros the rest of the frames the plug-in asked for, but never past the room its buffer has.
    std::fill(out + n, out + std::min(inNumberFrames, room), 0.0f);
  }
  return au::kNoErr;
}

bool RenderThread::waitUntilSourceReady(uint32_t frames) const
{
  while (!mSetup.source->ready(frames))
  {
    if (mPacer.stopRequested())
      return false;
    std::this_thread::sleep_for(kWaitStep);
  }
  return true;
}

void RenderThread::run()
{
  pthread_setname_np(pthread_self(), kThreadName);
  AudioSource& source = *mSetup.source;
  const bool realTime = !mSetup.offline;
  // A stream is given a little audio to start from, so that it does not begin with underruns.
  if (realTime && !waitUntilSourceReady(kStreamPrerollBlocks * mSetup.maxFrames))
  {
    mFinished.store(true, std::memory_order_release);
    return;
  }
  const Clock::time_point start = Clock::now();
  uint64_t done = 0;
  au::AudioBufferList buffers{};
  while (!mPacer.stopRequested())
  {
    uint32_t frames = mSetup.maxFrames;
    if (mSetup.totalFrames)
      frames = uint32_t(std::min<uint64_t>(frames, *mSetup.totalFrames - done));
    if (frames == 0)
      break;
    if (realTime)
    {
      // One wake-up a block, at the time it is due from the start: a late block does not
      // move the ones after it.
      if (!mPacer.sleepUntil(RenderPacer::due(start, done, mSetup.sampleRate)))
        break;
    }
    else if (!waitUntilSourceReady(frames))
      break;

    // Fills the input channels through mInputPointers and returns the frames it got; 0 means the
    // source has ended.
    const uint32_t got = source.read(mInputPointers.data(), frames);
    if (got == 0)
      break;
    // supplyInput runs on this thread inside Render and reads this to know how many input frames
    // are real.
    mBlockFrames = got;
    buffers.numberBuffers = mSetup.channels;
    for (uint32_t c = 0; c < mSetup.channels; ++c)
      buffers.buffers[c] = {1, got * uint32_t(sizeof(float)), mOutput[c].data()};
    // The sample time is the number of frames rendered so far; the host time is the steady clock
    // in nanoseconds.
    const au::AudioTimeStamp timeStamp{
        double(done),
        uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count()),
        kTimeStampSampleTimeValid | kTimeStampHostTimeValid};
    uint32_t flags = 0;
    const au::OSStatus status = mSetup.plugin->render(&flags, &timeStamp, got, &buffers);
    if (status != au::kNoErr)
    {
      // This is kept for renderStatus(), which reads it only after the join.
      mRenderStatus = status;
      break;
    }
    passOutput(buffers, got);
    done += got;
    mFramesRendered.store(done, std::memory_order_relaxed);
    // A short read means the source ran out, so this block is the last.
    if (got < frames)
      break;
  }
  mFinished.store(true, std::memory_order_release);
}

void RenderThread::passOutput(const au::AudioBufferList& buffers, uint32_t frames)
{
  SpscRing* ring = mSetup.output;
  // With no ring, the rendered output is simply discarded.
  if (!ring)
    return;
  const uint32_t channels = mSetup.channels;
  for (uint32_t c = 0; c < channels; ++c)
  {
    // A channel the plug-in left without a buffer is passed on as silence.
    const bool present = c < buffers.numberBuffers && buffers.buffers[c].data;
    const auto* samples = present ? static_cast<const float*>(buffers.buffers[c].data) : nullptr;
    for (uint32_t i = 0; i < frames; ++i)
      mInterleaved[size_t(i) * channels + c] = samples ? samples[i] : 0.0f;
  }
  const size_t count = size_t(frames) * channels;
  if (!mSetup.offline)
  {
    // In real time the whole block is dropped and counted instead of stalling the render thread.
    if (ring->space() < count)
      mDroppedBlocks.fetch_add(1, std::memory_order_relaxed);
    else
      ring->write(mInterleaved.data(), count);
    return;
  }
  // Offline, nothing is dropped: the block waits for room, and goes in whole.
  while (ring->space() < count)
  {
    // A stop ends the wait, and the block is not written.
    if (mPacer.stopRequested())
      return;
    std::this_thread::sleep_for(kWaitStep);
  }
  ring->write(mInterleaved.data(), count);
}

} // namespace orvane::host
