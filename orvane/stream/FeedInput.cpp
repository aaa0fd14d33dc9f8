#include "orvane/stream/FeedInput.h"

#include <algorithm>
#include <cmath>

namespace orvane::stream
{

namespace
{

void raisePeak(std::atomic<float>& meter, float value)
{
  float current = meter.load(std::memory_order_relaxed);
  while (value > current && !meter.compare_exchange_weak(current, value, std::memory_order_relaxed))
  {
  }
}

} // namespace

void FeedInput::open()
{
  if (!mFifo)
  {
    mFifo = std::make_unique<FeedFifo>();
    mFifoLive.store(mFifo.get(), std::memory_order_release);
  }
  mOpen.store(true, std::memory_order_release);
}

void FeedInput::setChannels(int inputChannels)
{
  if (inputChannels >= 1 && !isOpen())
    mChannels.store(std::min(inputChannels, kMaxChannels), std::memory_order_relaxed);
}

void FeedInput::push(const double* const* inputs, int inputChannels, int frames, float gain)
{
  if (inputChannels < 1 || inputs == nullptr || frames < 1 ||
      !mOpen.load(std::memory_order_acquire))
  {
    mGainPrimed = false;
    return;
  }
  FeedFifo* fifo = mFifoLive.load(std::memory_order_acquire);
  if (fifo == nullptr)
    return;

  const int ch = std::min(inputChannels, 2);
  if (mChannels.load(std::memory_order_relaxed) != ch)
    mChannels.store(ch, std::memory_order_relaxed);
  if (!mGainPrimed)
  {
    mLastGain = gain;
    mGainPrimed = true;
  }

  const float g0 = mLastGain;
  const float g1 = gain;
  const float step = g1 - g0;
  const float n = static_cast<float>(frames);
  const uint64_t last = static_cast<uint64_t>(frames) - 1;
  const double* in0 = inputs[0];
  const double* in1 = ch >= 2 ? inputs[1] : nullptr;
  float p0 = 0.0f;
  float p1 = 0.0f;
  const auto capture = [&](auto gainAt)
  {
    fifo->write(static_cast<uint64_t>(frames),
                [&](uint64_t i, float& left, float& right)
                {
                  const float g = gainAt(i);
                  left = g * static_cast<float>(in0[i]);
                  p0 = std::max(p0, std::fabs(left));
                  if (in1 != nullptr)
                  {
                    right = g * static_cast<float>(in1[i]);
                    p1 = std::max(p1, std::fabs(right));
                  }
                });
  };
  // A steady level (the usual case) needs no ramp: every frame takes the gain itself, which is
  // what the ramp formula gives when both ends are equal.
  if (step == 0.0f)
    capture([g1](uint64_t) { return g1; });
  else
    // The last frame takes the target gain exactly; the formula alone can miss it by an ulp.
    capture([&](uint64_t i) { return i == last ? g1 : g0 + step * static_cast<float>(i + 1) / n; });
  mLastGain = g1;

  raisePeak(mPeak[0], p0);
  if (ch >= 2)
    raisePeak(mPeak[1], p1);
}

} // namespace orvane::stream
