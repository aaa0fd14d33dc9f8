// Calls a getter, setter or callback that a panel control was given, so that it cannot end the
// host from the frame loop or a mouse handler: an empty function, or one that throws, gives the
// fallback (or, for a function with no result, does nothing). [main-thread]
#pragma once

#include <functional>
#include <utility>

namespace stream_panel
{

// `fallback` is a function of no arguments that makes the result to use instead.
template <class R, class Fallback>
R safeCall(const std::function<R()>& f, Fallback&& fallback)
{
  if (f)
  {
    try
    {
      return f();
    }
    catch (...)
    {
    }
  }
  return std::forward<Fallback>(fallback)();
}

template <class... Args>
void safeRun(const std::function<void(Args...)>& f, Args... args)
{
  if (!f)
    return;
  try
  {
    f(args...);
  }
  catch (...)
  {
  }
}

} // namespace stream_panel
