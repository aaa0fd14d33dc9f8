/*
 * Reads one feed's ring on the sender thread at a steady pace and keeps the unread backlog near a
 * target delay. start snapshots the input and derives the rate, block size and delay. beginPull
 * turns elapsed steady-clock time into frame credit scaled by the drift adjustment, and
 * takeDueBlock spends it a block at a time. nextBlock copies a block into the planar buffer, or
 * writes silence. follow tracks the lowest backlog per window and steers the adjustment, while
 * resync and dropBacklog move the read position.
 */
#include "orvane/stream/FeedPump.h"

#include <algorithm>
#include <cmath>

namespace orvane::stream
{

namespace
{

// NaN never equals itself, so without this a NaN rate would look changed on every check.
bool sameRate(double a, double b)
{
  return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

double FeedPump::steadySeconds()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void FeedPump::start(const FeedInput& input)
{
  mFifo = input.fifo();
  mStartedRate = input.sampleRate();
  mStartedChannels = input.channels();

  // A rate below the minimum, or NaN, becomes kMinRateHz; a higher one is capped.
  mRate = mStartedRate >= kMinRateHz ? std::min(mStartedRate, kMaxRateHz) : kMinRateHz;
  mChannels = std::clamp(mStartedChannels, 1, kMaxChannels);
  mBlock = static_cast<int>(
      std::clamp<long long>(std::llround(mRate / kBlocksPerSecond), 1, kMaxBlockFrames));
  // The delay is taken only once; later changes arrive through setDelay, so a restart keeps the
  // delay last taken.
  if (!mHasTakenDelay)
  {
    mTakenDelay = input.delaySeconds();
    mHasTakenDelay = true;
  }
  mDelay = effectiveDelay(mTakenDelay);

  mStarted = false;
  mCredit = 0.0;
  mAdjust = 0.0;
  mWaiting = true;
  mUnderrun = false;
  mStall = 0.0;
  resetWindows();
  mDropouts = 0;

  mLastHead = 0;
  // Reading begins at the current head, skipping whatever the ring already holds.
  if (mFifo != nullptr)
  {
    mLastHead = mFifo->head();
    mFifo->setRead(mLastHead);
  }
}

bool FeedPump::inputChanged(const FeedInput& input) const
{
  return !sameRate(input.sampleRate(), mStartedRate) || input.channels() != mStartedChannels ||
         input.fifo() != mFifo;
}

void FeedPump::setDelay(const FeedInput& input)
{
  const double d = input.delaySeconds();
  if (mHasTakenDelay && d == mTakenDelay)
    return;
  mTakenDelay = d;
  mHasTakenDelay = true;

  const double next = effectiveDelay(d);
  const double diff = next - mDelay;
  mDelay = next;
  // Small changes are left to the drift follower. A larger delay waits for the backlog to grow,
  // and a smaller one jumps the read position forward.
  if (std::fabs(diff) <= kDelayJumpSeconds)
    return;
  if (diff > 0.0)
  {
    mWaiting = true;
  }
  else if (mFifo != nullptr)
  {
    resync();
  }
  resetWindows();
}

void FeedPump::resetDropouts(std::atomic<bool>& request)
{
  if (request.exchange(false))
    mDropouts = 0;
}

uint64_t FeedPump::targetFrames() const
{
  // Example: 0.04 s at 48000 Hz gives 1920 frames.
  const long long frames = std::llround(mDelay * mRate);
  return std::min(static_cast<uint64_t>(std::max(frames, 0LL)), kMaxTargetFrames);
}

double FeedPump::effectiveDelay(double seconds) const
{
  if (!(seconds > 0.0))
    return 0.0;
  return std::min(seconds, static_cast<double>(kMaxTargetFrames) / mRate);
}

void FeedPump::beginPull(double now)
{
  if (!mStarted)
  {
    mStarted = true;
    mLastTime = now;
  }
  double dt = now - mLastTime;
  // After a gap longer than kMaxStepSeconds, the credit grows by only one maximum step and the
  // backlog is trimmed.
  const bool held = dt > kMaxStepSeconds;
  if (!(dt > 0.0))
    dt = 0.0;
  else if (held)
    dt = kMaxStepSeconds;
  mLastTime = now;
  mCredit += (1.0 + mAdjust) * dt * mRate;
  if (held)
    dropBacklog();
}

void FeedPump::dropBacklog()
{
  resetWindows();
  if (mFifo == nullptr)
    return;
  const uint64_t block = static_cast<uint64_t>(mBlock);
  const uint64_t target = targetFrames();
  const uint64_t head = mFifo->head();
  const uint64_t avail = head - mFifo->read();
  // The due blocks are taken from the newest audio, as far as the ring keeps room for the
  // host's writes beside them and the target; fewer blocks are due when it does not.
  const auto dueBlocks = static_cast<uint64_t>(mCredit / mBlock);
  // Example: target 1920, block 480 and credit 2400 give five due blocks. If all fit, reading
  // resumes 4320 frames behind head and the credit is unchanged.
  const uint64_t keptBlocks = std::min(dueBlocks, (kMaxTargetFrames - target) / block);
  const uint64_t keep = target + keptBlocks * block;
  if (avail <= keep)
    return;
  if (avail > FeedFifo::kCapacity)
    ++mDropouts;
  mCredit -= static_cast<double>((dueBlocks - keptBlocks) * block);
  mFifo->setRead(head - keep);
}

bool FeedPump::takeDueBlock()
{
  if (mCredit < mBlock)
    return false;
  mCredit -= mBlock;
  return true;
}

bool FeedPump::nextBlock()
{
  const double blockDur = mBlock / mRate;
  if (mFifo == nullptr)
  {
    silence();
    return false;
  }

  uint64_t head = mFifo->head();
  if (head == mLastHead)
  {
    mStall += blockDur;
  }
  else
  {
    // Only a stall no longer than the delay plus the grace counts as a dropout; a longer one ends
    // the underrun without counting.
    if (mUnderrun && mStall <= mDelay + kStallGraceSeconds)
      ++mDropouts;
    mUnderrun = false;
    mStall = 0.0;
  }
  mLastHead = head;

  const uint64_t block = static_cast<uint64_t>(mBlock);
  if (head - mFifo->read() > FeedFifo::kCapacity)
  {
    head = resync();
    ++mDropouts;
  }
  const uint64_t read = mFifo->read();
  const uint64_t avail = head - read;

  if (mWaiting)
  {
    // Playback resumes only with the target plus one block buffered, so the backlog refills to the
    // delay.
    if (avail < targetFrames() + block)
    {
      silence();
      return false;
    }
    mWaiting = false;
    resetWindows();
  }
  if (avail < block)
  {
    mWaiting = true;
    mUnderrun = true;
    silence();
    return false;
  }
  if (mFifo->pending() - read > FeedFifo::kCapacity)
  {
    resync();
    ++mDropouts;
    silence();
    return false;
  }

  for (int i = 0; i < mBlock; ++i)
  {
    const uint64_t frame = mFifo->frame(read + static_cast<uint64_t>(i));
    for (int c = 0; c < mChannels; ++c)
      mBuffer[c * kRowStride + i] = FeedFifo::frameSample(frame, c);
  }
  // pending is read again after the frames. If the writer has since claimed positions past read
  // plus capacity, the frames may be overwritten, so they are discarded.
  FeedFifo::fenceAfterFrames();
  if (mFifo->pending() - read > FeedFifo::kCapacity)
  {
    resync();
    ++mDropouts;
    silence();
    return false;
  }

  mFifo->setRead(read + block);
  follow(static_cast<double>(avail - block) / mRate, blockDur);
  return true;
}

void FeedPump::follow(double level, double dt)
{
  mMinLevel = mMinLevel < 0.0 ? level : std::min(mMinLevel, level);
  mElapsed += dt;
  if (mElapsed < kWindowSeconds)
    return;
  mWindow[mWindowIndex] = mMinLevel;
  mWindowIndex = (mWindowIndex + 1) % kWindows;
  mMinLevel = -1.0;
  mElapsed = 0.0;

  double lowest = -1.0;
  for (const double slot : mWindow)
    if (slot >= 0.0 && (lowest < 0.0 || slot < lowest))
      lowest = slot;
  if (lowest < 0.0)
    return;
  // Example: a lowest level of 0.05 s with a 0.04 s delay gives a positive adjustment, so credit
  // grows faster and the backlog shrinks.
  mAdjust = std::clamp((lowest - mDelay) * kDriftGainPerSecond, -kMaxAdjustRatio, kMaxAdjustRatio);
}

void FeedPump::silence()
{
  for (int c = 0; c < mChannels; ++c)
    std::fill_n(mBuffer + c * kRowStride, mBlock, 0.0f);
}

uint64_t FeedPump::resync()
{
  const uint64_t head = mFifo->head();
  const uint64_t target = targetFrames();
  // Only moves reading forward; a backlog at or under the target is left as it is.
  if (head - mFifo->read() > target)
    mFifo->setRead(head - target);
  return head;
}

void FeedPump::resetWindows()
{
  std::fill(std::begin(mWindow), std::end(mWindow), -1.0);
  mWindowIndex = 0;
  mMinLevel = -1.0;
  mElapsed = 0.0;
}

} // namespace orvane::stream
