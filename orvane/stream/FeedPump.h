// The paced reader of one output's capture ring, run by its sender thread: hands out 10 ms blocks
// against the sender's clock, silence while the ring fills or runs dry, counts dropouts and nudges
// its pace by at most 0.1 % so that the buffered audio settles at the target delay. It also holds
// what both sender loops around it share: their clock and the length of their turn.
// Everything here is [sender-thread]: the pump is a local of the sender loop and nothing else
// touches it.
#pragma once

#include "orvane/stream/FeedInput.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace orvane::stream
{

class FeedPump
{
public:
  // Seconds on a steady clock, the time base of `pull`; each sender takes one at construction.
  // [any-thread]
  using Clock = std::function<double()>;
  // The system's steady clock in seconds. [any-thread]
  static double steadySeconds();
  // Each sender loop sleeps this long at the end of a turn.
  static constexpr std::chrono::milliseconds kTurn{2};

  // A block is 10 ms of audio, 1 / kBlocksPerSecond of the rate, up to kMaxBlockFrames frames: 10
  // ms at kMaxBlockRateHz; faster rates get shorter blocks.
  static constexpr double kBlocksPerSecond = 100.0;
  static constexpr double kMaxBlockRateHz = 192000.0;
  static constexpr int kMaxBlockFrames = static_cast<int>(kMaxBlockRateHz / kBlocksPerSecond);
  // Row c of the block buffer starts kRowStride floats after row 0.
  static constexpr int kRowStride = kMaxBlockFrames;
  static constexpr int kMaxChannels = 2;
  static constexpr double kMinRateHz = 1000.0;
  // Rates above this are paced at it; it keeps a turn's work bounded for any reported rate.
  static constexpr double kMaxRateHz = 768000.0;
  // The most clock time one pull makes up.
  static constexpr double kMaxStepSeconds = 0.5;
  // A stall of at most the delay and this much counts a dropout when the writer moves again.
  static constexpr double kStallGraceSeconds = 0.1;
  // Drift control: the lowest level of each window of kWindowSeconds of audio, over kWindows
  // windows, steers the pace by kDriftGainPerSecond for each second it lies off the target, up
  // to kMaxAdjustRatio (0.1 %) faster or slower.
  static constexpr double kWindowSeconds = 0.5;
  static constexpr int kWindows = 4;
  static constexpr double kDriftGainPerSecond = 0.02;
  static constexpr double kMaxAdjustRatio = 0.001;
  // A delay change larger than this is made at once; a smaller one is left to the drift control.
  static constexpr double kDelayJumpSeconds = 0.02;
  // Room kept free above the target in the ring for the host's block writes and the pump's own
  // blocks; longer delays are shortened to what the ring can hold with this room.
  static constexpr uint64_t kTargetHeadroomFrames = 16384;
  static constexpr uint64_t kMaxTargetFrames = FeedFifo::kCapacity - kTargetHeadroomFrames;

  // Sets the pump up from `input` (rate, channels, the delay last taken over, at the first start
  // the input's delay), drops what the ring holds and starts waiting for it to fill.
  void start(const FeedInput& input);
  // True when the input's rate or channel count (or its ring) differs from what the pump was
  // started with; the loop then starts the pump again.
  bool inputChanged(const FeedInput& input) const;
  // Takes over a changed target delay from the input.
  void setDelay(const FeedInput& input);
  // Clears the dropout count when `request` was set, clearing it.
  void resetDropouts(std::atomic<bool>& request);

  // Hands every block due at `now` (seconds on the sender's steady clock) to
  // `hand(bool audio, int frames, int channels, const float* buffer)` in order; `buffer` is
  // planar, row c at buffer + c * kRowStride, zeroed for silence. A pull that comes more than
  // kMaxStepSeconds after the last one (the thread was held: a clean stream end, a call that
  // blocked) hands out kMaxStepSeconds of blocks and leaves the target in the ring: the rest is
  // dropped at once and the drift windows start afresh.
  template <typename Hand>
  void pull(double now, Hand&& hand)
  {
    beginPull(now);
    while (takeDueBlock())
    {
      const bool audio = nextBlock();
      hand(audio, mBlock, mChannels, static_cast<const float*>(mBuffer));
    }
  }

  // Drift control after each audio block: `level` is what the ring holds after it, in seconds.
  void follow(double level, double dt);

  int dropouts() const { return mDropouts; }
  double rate() const { return mRate; }
  int channels() const { return mChannels; }
  int block() const { return mBlock; }
  // The target in seconds: the delay taken over, shortened to what the ring can hold.
  double delay() const { return mDelay; }
  double adjust() const { return mAdjust; }
  bool waiting() const { return mWaiting; }
  // The input's rate as it was at the last start (unclamped).
  double startedRate() const { return mStartedRate; }
  const float* buffer() const { return mBuffer; }
  // Frames buffered for the delay: the nearest integer to delay × rate.
  uint64_t targetFrames() const;

private:
  void beginPull(double now);
  // After a held thread: keeps the target and the blocks due now, drops what the ring holds
  // beyond them.
  void dropBacklog();
  bool takeDueBlock();
  // Fills the buffer with the next block; false when it is silence.
  bool nextBlock();
  void silence();
  // Moves the read position to the target behind the current head; returns that head.
  uint64_t resync();
  void resetWindows();
  double effectiveDelay(double seconds) const;

  FeedFifo* mFifo = nullptr;
  double mRate = kMinRateHz;
  int mChannels = kMaxChannels;
  int mBlock = 1;
  double mDelay = 0.0;
  bool mStarted = false;
  double mLastTime = 0.0;
  double mCredit = 0.0;
  double mAdjust = 0.0;
  bool mWaiting = true;
  bool mUnderrun = false;
  uint64_t mLastHead = 0;
  double mStall = 0.0;
  double mWindow[kWindows] = {-1.0, -1.0, -1.0, -1.0};
  int mWindowIndex = 0;
  double mMinLevel = -1.0;
  double mElapsed = 0.0;
  float mBuffer[kMaxChannels * kRowStride] = {};
  int mDropouts = 0;

  bool mHasTakenDelay = false;
  double mTakenDelay = 0.0;
  double mStartedRate = 0.0;
  int mStartedChannels = 0;
};

} // namespace orvane::stream
