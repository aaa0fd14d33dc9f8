// One run of orvane-host: loads the plug-in, sets it up from the options, plays the audio through
// it while the main thread drives the idle entry, and closes it cleanly. [main-thread]
#pragma once

#include "host/HostOptions.h"

#include <atomic>
#include <string>

namespace orvane::host
{

class PluginInstance;

class HostSession
{
public:
  // interrupted is raised (by a signal handler) to end the run early.
  HostSession(const HostOptions& options, const std::atomic<bool>& interrupted);

  // Runs to the end and returns the exit status; every failure is one line on stderr.
  int run();

private:
  // --version: the host's version and the loaded plug-in's, one line each.
  int printVersions() const;
  // --snapshot: the editor drawn offscreen into a PNG file, then the instance closed.
  int snapshot(PluginInstance& plugin) const;
  void report(const std::string& message) const;
  int fail(int status, const std::string& message) const;

  const HostOptions& mOptions;
  const std::atomic<bool>& mInterrupted;
};

} // namespace orvane::host
