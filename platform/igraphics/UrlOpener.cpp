#include "platform/igraphics/UrlOpener.h"

#include "platform/igraphics/IGraphics.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace iplug::igraphics
{

bool UrlOpener::open(const std::string& url)
{
  if (!IGraphics::IsOpenableURL(url))
    return false;
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
    return false;
  // Reap the opener when it exits so it leaves no zombie behind.
  std::thread(
      [pid]
      {
        int status = 0;
        waitpid(pid, &status, 0);
      })
      .detach();
  return true;
}

} // namespace iplug::igraphics
