// The time source of the panel controls that change on their own (the blinking status dot, the
// meter's fall and peak hold): the steady clock, or a source that a test hands in so that time
// moves exactly when the test says. Every control that keeps time takes one. [main-thread]
#pragma once

#include <chrono>
#include <functional>

namespace stream_panel
{

class PanelClock
{
public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Source = std::function<TimePoint()>;

  // The steady clock.
  PanelClock() = default;
  // The given source; an empty one, or one that throws, reads the steady clock instead.
  explicit PanelClock(Source source);

  TimePoint now() const;

private:
  Source mSource;
};

} // namespace stream_panel
