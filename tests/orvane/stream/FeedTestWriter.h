// Test support: writes blocks whose samples count frames (left = index, right = -index, modulo
// kIndexWrap so every value is exact as a float) and checks that handed-out audio continues them.
#pragma once

#include "orvane/stream/FeedInput.h"

#include <cstdint>
#include <vector>

namespace orvane::stream::testing
{

constexpr uint64_t kIndexWrap = uint64_t{1} << 24;

inline float indexValue(uint64_t index)
{
  return static_cast<float>(index % kIndexWrap);
}

class IndexWriter
{
public:
  explicit IndexWriter(FeedInput& input)
      : mInput(input)
  {
  }

  // One block of `frames` frames over `channels` input channels at gain 1.
  void write(int frames, int channels = 2)
  {
    mLeft.resize(static_cast<size_t>(frames));
    mRight.resize(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
      const float v = indexValue(mNext + static_cast<uint64_t>(i));
      mLeft[static_cast<size_t>(i)] = v;
      mRight[static_cast<size_t>(i)] = -v;
    }
    const double* inputs[] = {mLeft.data(), mRight.data()};
    mInput.push(inputs, channels, frames, 1.0f);
    mNext += static_cast<uint64_t>(frames);
  }

  // `frames` stereo frames straight into the ring as one write, calling `during(i)` before frame i.
  template <typename During>
  void writeRing(uint64_t frames, During&& during)
  {
    mInput.fifo()->write(frames,
                         [&](uint64_t i, float& left, float& right)
                         {
                           during(i);
                           left = indexValue(mNext + i);
                           right = -left;
                         });
    mNext += frames;
  }

  uint64_t written() const { return mNext; }

private:
  FeedInput& mInput;
  uint64_t mNext = 0;
  std::vector<double> mLeft;
  std::vector<double> mRight;
};

// Where a block's audio breaks the count: -1 when every frame continues the previous one
// (`expectedFirst` < 0: the block may start anywhere), else the first frame that does not.
inline int firstBreak(const float* buffer, int frames, int channels, double expectedFirst,
                      int rowStride)
{
  for (int i = 0; i < frames; ++i)
  {
    const float left = buffer[i];
    const bool startOk = i > 0 || expectedFirst < 0 || left == static_cast<float>(expectedFirst);
    const bool stepOk = i == 0 || left == indexValue(static_cast<uint64_t>(buffer[i - 1]) + 1);
    const bool rightOk = channels < 2 || buffer[rowStride + i] == -left;
    if (!startOk || !stepOk || !rightOk)
      return i;
  }
  return -1;
}

} // namespace orvane::stream::testing
