// A lock-free ring of floats with one writer thread and one reader thread. It carries the audio
// between the host's stdin reader and its render thread, and between the render thread and the
// output writer. Neither side allocates, locks or waits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace orvane::host
{

class SpscRing
{
public:
  // Holds at least minCapacity samples (rounded up to a power of two). [main-thread], before use
  explicit SpscRing(size_t minCapacity)
  {
    size_t capacity = 1;
    while (capacity < minCapacity)
      capacity <<= 1;
    mData.assign(capacity, 0.0f);
    mMask = capacity - 1;
  }

  size_t capacity() const { return mData.size(); }

  // Samples waiting to be read. [any-thread]
  size_t available() const
  {
    return mWritePos.load(std::memory_order_acquire) - mReadPos.load(std::memory_order_acquire);
  }

  // Room left for the writer. [any-thread]
  size_t space() const { return capacity() - available(); }

  // Appends up to count samples; returns how many fit. [writer-thread]
  size_t write(const float* samples, size_t count)
  {
    const size_t writePos = mWritePos.load(std::memory_order_relaxed);
    const size_t room = capacity() - (writePos - mReadPos.load(std::memory_order_acquire));
    const size_t n = std::min(count, room);
    copyIn(writePos, samples, n);
    mWritePos.store(writePos + n, std::memory_order_release);
    return n;
  }

  // Takes up to count samples; returns how many were read. [reader-thread]
  size_t read(float* samples, size_t count)
  {
    const size_t readPos = mReadPos.load(std::memory_order_relaxed);
    const size_t waiting = mWritePos.load(std::memory_order_acquire) - readPos;
    const size_t n = std::min(count, waiting);
    copyOut(readPos, samples, n);
    mReadPos.store(readPos + n, std::memory_order_release);
    return n;
  }

private:
  void copyIn(size_t pos, const float* samples, size_t n)
  {
    const size_t start = pos & mMask;
    const size_t first = std::min(n, capacity() - start);
    std::memcpy(mData.data() + start, samples, first * sizeof(float));
    std::memcpy(mData.data(), samples + first, (n - first) * sizeof(float));
  }

  void copyOut(size_t pos, float* samples, size_t n) const
  {
    const size_t start = pos & mMask;
    const size_t first = std::min(n, capacity() - start);
    std::memcpy(samples, mData.data() + start, first * sizeof(float));
    std::memcpy(samples + first, mData.data(), (n - first) * sizeof(float));
  }

  std::vector<float> mData;
  size_t mMask = 0;
  std::atomic<size_t> mWritePos{0}; // written by the writer thread
  std::atomic<size_t> mReadPos{0};  // written by the reader thread
};

} // namespace orvane::host
