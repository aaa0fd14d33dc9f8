// The host's render thread: calls the plug-in's Render block after block, in real time against
// the steady clock or, offline, as fast as the plug-in goes, feeds it from an AudioSource through
// the render callback and passes its output on to an OutputWriter's ring. Its buffers are all
// allocated up front; per block it allocates nothing and locks nothing but its pacer's wait
// between two blocks.
#pragma once

#include "host/AudioSource.h"
#include "host/PluginInstance.h"
#include "host/RenderPacer.h"
#include "host/SpscRing.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace orvane::host
{

class RenderThread
{
public:
  struct Setup
  {
    PluginInstance* plugin;
    AudioSource* source;
    SpscRing* output; // null: the output is not kept
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t maxFrames;
    std::optional<uint64_t> totalFrames; // stop after this many frames
    bool offline;
  };

  explicit RenderThread(const Setup& setup);
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;
  ~RenderThread();

  // The render callback to install on the plug-in, with this as its reference. [audio-thread]
  static iplug::au::OSStatus supplyInput(void* refCon, uint32_t* ioActionFlags,
                                         const iplug::au::AudioTimeStamp* inTimeStamp,
                                         uint32_t inBusNumber, uint32_t inNumberFrames,
                                         iplug::au::AudioBufferList* ioData);

  // [main-thread]
  void start();
  // Asks the thread to stop after its current block and joins it. [main-thread]
  void stop();

  // True once the thread has stopped by itself: the audio ended or Render failed. [any-thread]
  bool finished() const { return mFinished.load(std::memory_order_acquire); }
  // Render's status when it failed, else kNoErr. [main-thread], after stop
  iplug::au::OSStatus renderStatus() const { return mRenderStatus; }
  // Blocks the output ring had no room for (real time only). [any-thread]
  uint64_t droppedBlocks() const { return mDroppedBlocks.load(std::memory_order_relaxed); }
  uint64_t framesRendered() const { return mFramesRendered.load(std::memory_order_relaxed); }

private:
  void run();
  bool waitUntilSourceReady(uint32_t frames) const;
  void passOutput(const iplug::au::AudioBufferList& buffers, uint32_t frames);

  const Setup mSetup;
  std::vector<std::vector<float>> mInput;  // render thread
  std::vector<std::vector<float>> mOutput; // render thread
  std::vector<float*> mInputPointers;
  std::vector<float> mInterleaved; // render thread
  uint32_t mBlockFrames = 0;       // frames of the block being rendered; render thread
  iplug::au::OSStatus mRenderStatus = iplug::au::kNoErr; // render thread, read after join
  RenderPacer mPacer;                                    // its stop flag is the thread's
  std::atomic<bool> mFinished{false};                    // render thread
  std::atomic<uint64_t> mDroppedBlocks{0};               // render thread
  std::atomic<uint64_t> mFramesRendered{0};              // render thread
  std::thread mThread;
};

} // namespace orvane::host
