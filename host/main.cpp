// orvane-host: the stand-in audio workstation that runs the Orvane bundle.
#include "host/HostOptions.h"
#include "host/HostSession.h"
#include "host/OutputFile.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace
{

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Signals that ask the host to stop: the first closes the run cleanly (the output and the state
// are written as at the end of the audio); a second one, should closing hang, ends it at once.
// Ctrl-C and kill are taken however the host was started; a closed terminal's SIGHUP only when
// it was not started to outlive the terminal (nohup ignores SIGHUP for it).
constexpr int kStopSignals[] = {SIGINT, SIGTERM};
constexpr int kHangUp = SIGHUP;
// Signals that end the host at once, as they always do (SIGQUIT, Ctrl-\, with its core dump too),
// and the faults of a crash: only the temporary files are removed first.
constexpr int kEndSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,
                               SIGTRAP, SIGSYS,  SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM,
                               SIGPROF, SIGXCPU, SIGPOLL, SIGSTKFLT, SIGPWR};

// Removes what would be left half-written, then lets the signal end the process as it would have
// without a handler: when this returns, the signal is raised again (or a fault happens again)
// and its own action applies.
void endNow(int signal)
{
  orvane::host::OutputFile::removeTemporaries();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void onStop(int signal)
{
  if (gInterrupted.exchange(true))
    endNow(signal);
}

void install(int signal, void (*handler)(int))
{
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// A signal ignored when the host starts (under nohup, in a shell's background job) stays ignored,
// and a handler another part of the process installed first (a sanitizer's) does its own job.
void installWhereDefault(int signal, void (*handler)(int))
{
  struct sigaction current = {};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
      !(current.sa_flags & SA_SIGINFO))
    install(signal, handler);
}

void installSignalHandlers()
{
  for (const int signal : kStopSignals)
    install(signal, onStop);
  installWhereDefault(kHangUp, onStop);
  for (const int signal : kEndSignals)
    installWhereDefault(signal, endNow);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    installWhereDefault(signal, endNow);
  // A pipe whose reader closed it shows up as a write error, and the run ends cleanly; a file
  // grown beyond its limit the same way, rather than ending the process unclosed.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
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
