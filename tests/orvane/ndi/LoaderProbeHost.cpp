// Opens the probe module as a host opens a plug-in, optionally moves to another directory, asks the
// module for the NDI runtime and prints what the stand-in runtime counted.
// Usage: ndi_loader_probe_host MODULE [--chdir DIR] [--runtime PATH]
#include "platform/ndi-runtime/NdiRuntimeProbe.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

int main(int argc, char** argv)
{
  if (argc < 2)
    return 2;
  const char* directory = nullptr;
  const char* runtimePath = nullptr;
  for (int i = 2; i + 1 < argc; i += 2)
  {
    if (std::strcmp(argv[i], "--chdir") == 0)
      directory = argv[i + 1];
    else if (std::strcmp(argv[i], "--runtime") == 0)
      runtimePath = argv[i + 1];
  }

  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
  {
    std::printf("module=%s\n", dlerror());
    return 3;
  }
  if (directory != nullptr && chdir(directory) != 0)
    return 4;
  const auto probe = reinterpret_cast<void (*)()>(dlsym(module, "probeNdiRuntime"));
  if (probe == nullptr)
    return 5;
  probe();

  if (runtimePath != nullptr)
  {
    void* runtime = dlopen(runtimePath, RTLD_NOW | RTLD_NOLOAD);
    const auto entry =
        runtime == nullptr
            ? nullptr
            : reinterpret_cast<NdiRuntimeProbeEntry>(dlsym(runtime, ndilib::kProbeSymbol));
    if (entry != nullptr)
      std::printf("loads=%d\ninitializations=%d\ncpuChecks=%d\n", entry()->loads(),
                  entry()->initializations(), entry()->cpuChecks());
  }
  std::fflush(stdout);
  return 0;
}
