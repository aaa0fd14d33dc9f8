// The chain allocates everything when it is set up: pushing blocks allocates nothing. Counts the
// global allocations made while blocks are pushed, so it builds only where operator new may be
// replaced (not under the address sanitizer).
#include "orvane/srt/Chain.h"
#include "tests/orvane/srt/BufferSink.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

void* operator new(std::size_t size)
{
  if (gCounting.load(std::memory_order_relaxed))
    gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}

// The replaced operator new takes its memory from malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
#pragma GCC diagnostic pop

namespace orvane::srt
{
namespace
{

class CountingEncoder : public AacEncoder
{
public:
  void encode(const float*, int frames, const PacketSink& sink) override
  {
    for (mPending += frames; mPending >= kFramesPerPacket; mPending -= kFramesPerPacket)
      sink(mPacket, sizeof mPacket);
  }

private:
  uint8_t mPacket[300] = {};
  int mPending = 0;
};

TEST(ChainAllocation, PushingBlocksAllocatesNothing)
{
  const struct
  {
    int codec, rate, channels;
  } cases[] = {{Settings::kCodecPcm, 44100, 2},
               {Settings::kCodecPcm, 96000, 1},
               {Settings::kCodecPcm, 48000, 2},
               {Settings::kCodecAac, 44100, 2},
               {Settings::kCodecAac, 88200, 1}};
  for (const auto& c : cases)
  {
    Chain chain;
    chain.setEncoderFactory([](int, int, int, std::string&)
                            { return std::make_unique<CountingEncoder>(); });
    test::BufferSink sink;
    sink.messages.reserve(4000);
    Settings s;
    s.codec = c.codec;
    std::string error;
    ASSERT_TRUE(chain.configure(s, c.rate, c.channels, error));
    ASSERT_TRUE(chain.restart(error));
    std::vector<float> block(2 * Chain::kBlockStride, 0.25f);
    gAllocations = 0;
    gCounting = true;
    for (int b = 0; b < 300; ++b)
      chain.pushBlock(block.data(), c.rate / 100, true, sink);
    gCounting = false;
    // The test sink itself keeps a copy of each message; the chain adds nothing to that.
    EXPECT_EQ(gAllocations.load(), static_cast<long>(sink.messages.size()))
        << c.codec << " " << c.rate << " " << c.channels;
    EXPECT_GT(sink.messages.size(), 20u);
  }
}

} // namespace
} // namespace orvane::srt

#endif
