/*
 * Counts a new dropout only when a loss starts more than kGapSeconds after the latest loss seen.
 */
#include "orvane/srt/LossEvents.h"

#include <algorithm>

namespace orvane::srt
{

void LossEvents::note(double from, double to, int lost)
{
  if (lost <= 0)
    return;
  if (!mRun || from - mLastLoss > kGapSeconds)
    ++mCount;
  mRun = true;
  mLastLoss = std::max(mLastLoss, to);
}

} // namespace orvane::srt
