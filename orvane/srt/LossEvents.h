// Counts what a receiver lost as dropouts, the way the feed pump counts an underrun: a run of lost
// messages with no pause longer than kGapSeconds between two of them is one dropout, however
// many messages it lost. A frozen receiver is one dropout, not one per message it missed. Times
// are seconds on the sender's clock. Lives on the sender thread. [sender-thread]
#pragma once

namespace orvane::srt
{

class LossEvents
{
public:
  static constexpr double kGapSeconds = 1.0;

  // `lost` messages were lost at some moment from `from` to `to` (from <= to; equal when the
  // moment is known). A loss that may lie within kGapSeconds of the last one continues its run.
  void note(double from, double to, int lost);
  // Dropouts counted since construction or the last reset.
  int count() const { return mCount; }
  // Zeroes the count. A run under way stays one: losses that continue it are not counted again.
  void reset() { mCount = 0; }

private:
  int mCount = 0;
  bool mRun = false;     // a loss has been seen
  double mLastLoss = 0.; // the latest moment of the last loss
};

} // namespace orvane::srt
