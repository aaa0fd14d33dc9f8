/*
 * Allocates the ring's slots and stores a silent frame in each, so an unwritten slot reads as
 * silence.
 */
#include "orvane/stream/FeedFifo.h"

namespace orvane::stream
{

FeedFifo::FeedFifo()
    : mFrames(new std::atomic<uint64_t>[kCapacity])
{
  const uint64_t silence = packFrame(0.0f, 0.0f);
  for (uint64_t i = 0; i < kCapacity; ++i)
    mFrames[i].store(silence, std::memory_order_relaxed);
}

} // namespace orvane::stream
