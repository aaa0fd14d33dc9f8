// orvane-host: the stand-in audio workstation that runs the Orvane bundle.
#include "host/HostOptions.h"
#include "host/HostSession.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace
{

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int)
{
  gInterrupted.store(true);
}

void installSignalHandlers()
{
  struct sigaction action = {};
  action.sa_handler = onSignal;
  // The first signal asks for a clean close; a second one, should closing hang, ends the host.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed output pipe shows up as a write error rather than ending the process unclosed.
  signal(SIGPIPE, SIG_IGN);
}

} // namespace

int main(int argc, char** argv)
{
  orvane::host::HostOptions options;
  std::string error;
  if (!options.parse(argc, argv, error))
  {
    std::fprintf(stderr, "orvane-host: %s\n", error.c_str());
    return orvane::host::kExitBadInput;
  }
  if (options.help)
  {
    std::fputs(orvane::host::HostOptions::usage().c_str(), stdout);
    return orvane::host::kExitOk;
  }
  installSignalHandlers();
  return orvane::host::HostSession(options, gInterrupted).run();
}
