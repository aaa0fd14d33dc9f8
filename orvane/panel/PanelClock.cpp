/*
 * Reads the time from the given source, with safeCall falling back to the steady clock.
 */
#include "orvane/panel/PanelClock.h"

#include "orvane/panel/SafeCall.h"

namespace stream_panel
{

PanelClock::PanelClock(Source source)
    : mSource(std::move(source))
{
}

PanelClock::TimePoint PanelClock::now() const
{
  return safeCall(mSource, [] { return std::chrono::steady_clock::now(); });
}

} // namespace stream_panel
