#include "orvane/stream/FeedFifo.h"

namespace orvane::stream
{

FeedFifo::FeedFifo()
    : mData(new std::atomic<float>[2 * kCapacity])
{
  for (uint64_t i = 0; i < 2 * kCapacity; ++i)
    mData[i].store(0.0f, std::memory_order_relaxed);
}

} // namespace orvane::stream
