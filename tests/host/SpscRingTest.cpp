/*
 * Tests a float ring shared by one writer and one reader: capacity rounding, wrap-around, refusing
 * writes when full, and ordered delivery between two threads.
 */
#include "host/SpscRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvane::host
{
namespace
{

TEST(SpscRingTest, WrapsAroundAndRefusesWhatDoesNotFit)
{
  SpscRing ring(5);
  // The requested 5 is rounded up to 8.
  ASSERT_EQ(ring.capacity(), 8u);
  const float in[6] = {1, 2, 3, 4, 5, 6};
  float out[8] = {};
  EXPECT_EQ(ring.write(in, 6), 6u);
  EXPECT_EQ(ring.read(out, 4), 4u);
  // After 6 in and 4 out, 2 remain, so these 6 fill all 8 slots.
  EXPECT_EQ(ring.write(in, 6), 6u); // crosses the end of the storage
  EXPECT_EQ(ring.write(in, 1), 0u);
  EXPECT_EQ(ring.available(), 8u);
  EXPECT_EQ(ring.read(out, 8), 8u);
  // The 2 left from the first write come first, then the second write's 6.
  const float expected[8] = {5, 6, 1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(ring.read(out, 1), 0u);
}

// One writer and one reader on their own threads, in uneven pieces: every sample arrives once
// and in order.
TEST(SpscRingTest, CarriesASequenceBetweenTwoThreads)
{
  constexpr size_t kCount = 1 << 20;
  SpscRing ring(1024);
  std::thread writer(
      [&]
      {
        // Chunk sizes 97 and 61 differ and do not divide 1024, so pieces straddle the wrap point
        // unevenly.
        std::vector<float> chunk(97);
        size_t next = 0;
        while (next < kCount)
        {
          const size_t n = std::min(chunk.size(), kCount - next);
          for (size_t i = 0; i < n; ++i)
            chunk[i] = float(next + i);
          size_t done = 0;
          while (done < n)
            done += ring.write(chunk.data() + done, n - done);
          next += n;
        }
      });
  std::vector<float> chunk(61);
  size_t expected = 0;
  bool inOrder = true;
  while (expected < kCount)
  {
    const size_t n = ring.read(chunk.data(), chunk.size());
    for (size_t i = 0; i < n; ++i)
      inOrder = inOrder && chunk[i] == float(expected + i);
    expected += n;
  }
  writer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(ring.available(), 0u);
}

} // namespace
} // namespace orvane::host
