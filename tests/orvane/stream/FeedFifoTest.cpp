/*
 * Checks FeedFifo, a ring of stereo float frames addressed by a 64-bit position that only grows.
 * write(n, fill) publishes pending as head plus n, calls fill for each frame, and only then
 * advances head. sample(position, channel) reads a slot by position, so positions kCapacity apart
 * share a slot.
 */
#include "orvane/stream/FeedFifo.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvane::stream
{
namespace
{

TEST(FeedFifoTest, StartsZeroedAtPositionZero)
{
  auto fifo = std::make_unique<FeedFifo>();
  EXPECT_EQ(fifo->head(), 0u);
  EXPECT_EQ(fifo->pending(), 0u);
  EXPECT_EQ(fifo->read(), 0u);
  // Samples every 4099th position across the ring rather than every one.
  for (uint64_t p = 0; p < FeedFifo::kCapacity; p += 4099)
  {
    ASSERT_EQ(fifo->sample(p, 0), 0.0f);
    ASSERT_EQ(fifo->sample(p, 1), 0.0f);
  }
}

TEST(FeedFifoTest, PublishesPendingBeforeTheFramesAndHeadAfterThem)
{
  auto fifo = std::make_unique<FeedFifo>();
  fifo->write(10,
              [](uint64_t i, float& l, float& r)
              {
                l = static_cast<float>(i);
                r = 1;
              });
  uint64_t seenPending = 0;
  uint64_t seenHead = 0;
  fifo->write(5,
              [&](uint64_t i, float& l, float& r)
              {
                seenPending = fifo->pending();
                seenHead = fifo->head();
                l = static_cast<float>(10 + i);
                r = 2;
              });
  // Inside the second write, pending already reads 10 + 5 while head still reads 10.
  EXPECT_EQ(seenPending, 15u);
  EXPECT_EQ(seenHead, 10u);
  EXPECT_EQ(fifo->head(), 15u);
  EXPECT_EQ(fifo->sample(14, 0), 14.0f);
  EXPECT_EQ(fifo->sample(14, 1), 2.0f);
}

TEST(FeedFifoTest, ABlockLongerThanTheCapacityOverwritesItself)
{
  auto fifo = std::make_unique<FeedFifo>();
  const uint64_t frames = FeedFifo::kCapacity + 1000;
  fifo->write(frames,
              [](uint64_t i, float& l, float& r)
              {
                l = static_cast<float>(i);
                r = -l;
              });
  EXPECT_EQ(fifo->head(), frames);
  // The reader sees that it was overtaken.
  EXPECT_GT(fifo->head() - fifo->read(), FeedFifo::kCapacity);
  // Every slot holds the latest frame of its position.
  for (uint64_t p = frames - FeedFifo::kCapacity; p < frames; p += 997)
    ASSERT_EQ(fifo->sample(p, 0), static_cast<float>(p));
  // Position kCapacity reuses slot 0, so slot 0 holds frame kCapacity, which was written after
  // frame 0.
  EXPECT_EQ(fifo->sample(0, 0), static_cast<float>(FeedFifo::kCapacity));
}

} // namespace
} // namespace orvane::stream
