// The render path must neither allocate nor lock. This executable counts every call of the
// allocation functions and of pthread_mutex_lock while a render runs, through replacements of its
// own, and checks first that the counters see what they should.
#include "orvane/Orvane.h"
#include "platform/iplug/IPlugAUFactoryHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under the address or thread sanitizer the C-heap hooks are left out, because the sanitizer's
// run-time takes over malloc and free itself.
#define ORVANE_SANITIZED 1
#else
#define ORVANE_SANITIZED 0
#endif

#if !ORVANE_SANITIZED
#include "tests/support/HeapHooks.h"
#endif

namespace
{

// Only the watching thread counts: the instance's own background threads may allocate freely.
thread_local bool tWatching = false;
// Both counters are reset by Watch and read back on the same thread after its scope ends, so
// relaxed increments are enough.
std::atomic<int> gAllocations{0};
std::atomic<int> gLocks{0};

void noteAllocation()
{
  if (tWatching)
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts the call, then takes memory from malloc. A zero-byte request asks for one byte, so each
// new still yields a distinct pointer. A failure throws bad_alloc, as the throwing form of
// operator new must.
void* allocate(std::size_t size)
{
  noteAllocation();
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr)
    throw std::bad_alloc();
  return memory;
}

void* allocateAligned(std::size_t size, std::align_val_t align)
{
  noteAllocation();
  const std::size_t alignment = static_cast<std::size_t>(align);
  // aligned_alloc wants the size to be a multiple of the alignment. For example, size 10 with
  // alignment 64 gives (10 + 63) / 64 * 64 = 64. Size 0 rounds to 0 and falls back to one
  // alignment's worth.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  void* memory = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
  if (memory == nullptr)
    throw std::bad_alloc();
  return memory;
}

// Frees count as well, so a render that only releases memory still fails. Deleting null does
// nothing and is not counted.
void release(void* memory)
{
  if (memory != nullptr)
    noteAllocation();
  std::free(memory);
}

} // namespace

void* operator new(std::size_t size)
{
  return allocate(size);
}
void* operator new[](std::size_t size)
{
  return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  // The nothrow form turns the bad_alloc thrown by allocate into a null result.
  try
  {
    return allocate(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
  return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t align)
{
  return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
  return allocateAligned(size, align);
}
// Every delete form ends in std::free, which matches both malloc and aligned_alloc.
void operator delete(void* memory) noexcept
{
  release(memory);
}
void operator delete[](void* memory) noexcept
{
  release(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
  release(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
  release(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
  release(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
  release(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
  release(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
  release(memory);
}

#if !ORVANE_SANITIZED
// The C heap too.
void noteHeapCall(bool)
{
  // Each C-heap call reported here counts like an operator new, whatever the flag says.
  noteAllocation();
}
#endif

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
  using Lock = int (*)(pthread_mutex_t*);
  // The next definition in link order is found once, in a function-local static. The call is then
  // counted and forwarded to it. The first test shows that std::mutex::lock reaches this function.
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (tWatching)
    gLocks.fetch_add(1, std::memory_order_relaxed);
  return real(mutex);
}

namespace
{

using namespace iplug::au;

// 200 renders of 512 frames should advance the SRT input's fifo by 102400 frames.
constexpr uint32_t kFrames = 512;
constexpr int kRenders = 200;

// Each input buffer gets a seven-step ramp from -0.5 to 1.0. With c = 0, i = 0 gives -0.5 and i =
// 6 gives 1.0. Each further channel starts the pattern one step later.
OSStatus supply(void*, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                AudioBufferList* data)
{
  for (uint32_t c = 0; c < data->numberBuffers; ++c)
  {
    auto* samples = static_cast<float*>(data->buffers[c].data);
    for (uint32_t i = 0; i < frames; ++i)
      samples[i] = 0.25f * static_cast<float>((i + c) % 7) - 0.5f;
  }
  return kNoErr;
}

// Counting is on only for the scope of a Watch. It ends before the EXPECTs, so gtest's own
// allocations are never counted.
struct Watch
{
  Watch()
  {
    gAllocations = 0;
    gLocks = 0;
    tWatching = true;
  }
  ~Watch() { tWatching = false; }
};

template <typename Proc>
Proc method(AudioComponentPlugInInterface* plug, int16_t selector)
{
  // Lookup's result goes through a plain function pointer type before becoming Proc.
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(plug->Lookup(selector)));
}

} // namespace

TEST(RenderRealtime, TheCountersSeeAllocationsAndLocks)
{
  std::mutex mutex;
  {
    const Watch watch;
    auto* value = new int(1);
    delete value;
    mutex.lock();
    mutex.unlock();
  }
  // At least 2, because with the C-heap hooks the malloc and free beneath new and delete may count
  // too.
  EXPECT_GE(gAllocations.load(), 2) << "new and delete (and the C heap below them)";
  EXPECT_EQ(gLocks.load(), 1);
}

TEST(RenderRealtime, RenderNeitherAllocatesNorLocks)
{
  for (uint32_t channels : {1u, 2u})
  {
    SCOPED_TRACE(channels);
    AudioComponentPlugInInterface* plug = Orvane_Factory(nullptr);
    ASSERT_NE(plug, nullptr);
    ASSERT_EQ(plug->Open(plug, nullptr), kNoErr);
    auto* orvane = dynamic_cast<Orvane*>(iplug::IPlugAUFactoryPlug(plug));
    ASSERT_NE(orvane, nullptr);
    // Both inputs are opened before the watched loop, so whatever opening them costs is not
    // counted.
    orvane->ndiInput().open();
    orvane->srtInput().open();

    const StreamFormat format{44100.0, channels};
    const RenderCallback callback{&supply, nullptr};
    auto setProperty = method<SetPropertyProc>(plug, kSetPropertySelect);
    // The stream formats and the input render callback are set before Initialize.
    ASSERT_EQ(setProperty(plug, kPropStreamFormat, kScopeInput, 0, &format, sizeof(format)),
              kNoErr);
    ASSERT_EQ(setProperty(plug, kPropStreamFormat, kScopeOutput, 0, &format, sizeof(format)),
              kNoErr);
    ASSERT_EQ(
        setProperty(plug, kPropSetRenderCallback, kScopeInput, 0, &callback, sizeof(callback)),
        kNoErr);
    ASSERT_EQ(method<InitializeProc>(plug, kInitializeSelect)(plug), kNoErr);

    auto render = method<RenderProc>(plug, kRenderSelect);
    auto setParameter = method<SetParameterProc>(plug, kSetParameterSelect);
    auto getParameter = method<GetParameterProc>(plug, kGetParameterSelect);
    static float outputs[2][kFrames];
    {
      const Watch watch;
      for (int n = 0; n < kRenders; ++n)
      {
        // Parameter sets and gets run inside the watch too, so they must neither allocate nor
        // lock. The SRT level flips between -60 and 6 on each render.
        setParameter(plug, Orvane::kParamNdiLevel, kScopeGlobal, 0, -0.1f * static_cast<float>(n),
                     0);
        setParameter(plug, Orvane::kParamSrtLevel, kScopeGlobal, 0, n % 2 == 0 ? -60.0f : 6.0f, 0);
        float value = 0.0f;
        getParameter(plug, Orvane::kParamSrtLevel, kScopeGlobal, 0, &value);
        AudioBufferList list{};
        list.numberBuffers = channels;
        for (uint32_t c = 0; c < channels; ++c)
          list.buffers[c] = {1, kFrames * 4, n % 3 == 0 ? nullptr : outputs[c]};
        uint32_t flags = 0;
        const AudioTimeStamp stamp{};
        ASSERT_EQ(render(plug, &flags, &stamp, 0, kFrames, &list), kNoErr);
      }
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(gLocks.load(), 0);
    // The fifo head must equal 200 × 512, so every render reached the SRT input.
    EXPECT_EQ(orvane->srtInput().fifo()->head(), uint64_t{kRenders} * kFrames);
    EXPECT_EQ(plug->Close(plug), kNoErr);
  }
}
