/*
 * Loads, once per process, the NDI runtime library kept beside the plug-in's own image, and keeps
 * either its function table or a reason to show the user. ownImagePath finds that image from the
 * address of kAnchor. loadRuntime opens the library relative to it, resolves the load entry point
 * and checks the processor and initialization. Runtime::get holds the result in a function-local
 * static, so a failure is never retried.
 */
#include "orvane/ndi/Runtime.h"

#include <climits>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace orvane::ndi
{

// Only its address is used: it lies in this image, which dladdr1 then identifies.
const unsigned char kAnchor = 0;

namespace
{

// Joined to the image's directory: an image /x/MacOS/Orvane gives
// /x/MacOS/../Frameworks/libndi.dylib.
constexpr char kRuntimeBesideExecutable[] = "../Frameworks/libndi.dylib";
constexpr char kOwnFilesMissing[] = "Orvane could not find its own files.";
constexpr char kOpenFailedStart[] = "The NDI runtime inside Orvane could not be loaded";
constexpr char kReinstall[] = ". Reinstall Orvane.";
constexpr char kWrongVersion[] =
    "The NDI runtime inside Orvane is not the version it was built for. Reinstall Orvane.";
constexpr char kDidNotStart[] = "The NDI runtime inside Orvane did not start. Reinstall Orvane.";
constexpr char kCpuRefused[] = "This computer's processor is not one NDI supports.";
constexpr char kInitializeFailed[] = "NDI could not start on this computer.";
constexpr char kOwnExecutableLink[] = "/proc/self/exe";

// The absolute path of the image that holds kAnchor, or empty. The dynamic loader reports an image
// by the name it was opened with, which may be relative to a directory the process has since left
// (or, for the main program, be its argv[0]); the loader's own record of where the image lay is
// used instead.
std::string ownImagePath()
{
  Dl_info info{};
  link_map* map = nullptr;
  // RTLD_DL_LINKMAP also returns the loader's link_map entry, which is needed when the reported
  // name is relative.
  if (dladdr1(&kAnchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0')
    return {};
  const std::string reported(info.dli_fname);
  if (reported.front() == '/')
    return reported;
  if (map == nullptr)
    return {};

  // An empty l_name marks the main program; its path is read from /proc/self/exe.
  if (map->l_name == nullptr || map->l_name[0] == '\0')
  {
    char exe[PATH_MAX + 1] = {};
    const ssize_t n = readlink(kOwnExecutableLink, exe, PATH_MAX);
    // readlink writes no terminator, so exactly n bytes are taken.
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  }
  char origin[PATH_MAX + 1] = {};
  // RTLD_DI_ORIGIN gives the directory the image was loaded from; the reported file name is joined
  // to it.
  if (dlinfo(map, RTLD_DI_ORIGIN, origin) != 0 || origin[0] != '/')
    return {};
  const size_t slash = reported.rfind('/');
  return std::string(origin) + "/" +
         (slash == std::string::npos ? reported : reported.substr(slash + 1));
}

Runtime loadRuntime()
{
  Runtime runtime;

  const std::string image = ownImagePath();
  if (image.empty())
  {
    runtime.error = kOwnFilesMissing;
    return runtime;
  }
  const std::string path = image.substr(0, image.rfind('/') + 1) + kRuntimeBesideExecutable;

  // RTLD_NOW resolves every symbol at open time, so a broken library fails here; RTLD_LOCAL keeps
  // its symbols out of the global lookup.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
  {
    runtime.error = openFailureText(dlerror());
    return runtime;
  }
  // Clears any earlier loader error before dlsym.
  dlerror();
  const auto load = reinterpret_cast<NDIlib_v6_3_load_t>(dlsym(handle, ndilib::kLoadSymbol));
  if (load == nullptr)
  {
    runtime.error = kWrongVersion;
    return runtime;
  }
  const NDIlib_v6* table = load();
  if (table == nullptr)
  {
    runtime.error = kDidNotStart;
    return runtime;
  }
  if (!table->is_supported_CPU())
  {
    runtime.error = kCpuRefused;
    return runtime;
  }
  if (!table->initialize())
  {
    runtime.error = kInitializeFailed;
    return runtime;
  }
  runtime.table = table;
  // The version string may be null; the version then stays empty.
  if (const char* version = table->version())
    runtime.version = version;
  return runtime;
}

} // namespace

std::string openFailureText(const char* loaderMessage)
{
  std::string text = kOpenFailedStart;
  // A null loader message gives only the opening and kReinstall.
  if (loaderMessage != nullptr)
    text += std::string(" (") + loaderMessage + ")";
  return text + kReinstall;
}

const Runtime* Runtime::get()
{
  // Static initialization runs once even with concurrent callers, and a failed load is kept like a
  // successful one.
  static const Runtime runtime = loadRuntime();
  return &runtime;
}

} // namespace orvane::ndi
