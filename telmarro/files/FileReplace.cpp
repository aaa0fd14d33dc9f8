#include "telmarro/files/FileReplace.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace telmarro::files
{
namespace
{

constexpr mode_t kNewFileMode = 0666;
constexpr const char* kRandomDevice = "/dev/urandom";
constexpr int kProcessIdShift = 16;

// An open descriptor, closed on scope exit unless released.
class Descriptor
{
public:
  explicit Descriptor(int fd)
      : mFd(fd)
  {
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor()
  {
    if (mFd >= 0)
    {
      ::close(mFd);
    }
  }
  int get() const { return mFd; }
  bool valid() const { return mFd >= 0; }
  // Closes now; false when the close reports an error.
  bool close()
  {
    const int fd = mFd;
    mFd = -1;
    return ::close(fd) == 0;
  }

private:
  int mFd;
};

bool writeAll(int fd, std::string_view content)
{
  while (!content.empty())
  {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0)
    {
      if (errno == EINTR)
      {
        continue;
      }
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool lockFolder(int folderFd)
{
  while (::flock(folderFd, LOCK_EX) != 0)
  {
    if (errno != EINTR)
    {
      return false;
    }
  }
  return true;
}

std::uint32_t randomNumber()
{
  try
  {
    std::random_device device(kRandomDevice);
    return device();
  }
  catch (...)
  {
    // Without a random device, the process id and a counter still keep the names apart.
    static std::atomic<std::uint32_t> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(std::hash<long long>{}(ticks) ^
                                      (static_cast<std::uint32_t>(::getpid()) << kProcessIdShift) ^
                                      counter.fetch_add(1));
  }
}

std::filesystem::path uniqueTemporary(const std::filesystem::path& folder,
                                      const std::filesystem::path& target)
{
  return folder /
         (target.filename().native() + std::string(kUniqueInfix) + std::to_string(randomNumber()));
}

// Writes and flushes the temporary file, then renames it over the target. With `clearStale` the
// caller holds the folder lock and whatever lies at the temporary name goes first; otherwise the
// name is the caller's own and an entry already there fails the write and stays. Removes the
// temporary file again on every failure after creating it.
bool writeAndRename(const std::string& temporary, const std::string& target,
                    std::string_view content, bool clearStale)
{
  if (clearStale && ::unlink(temporary.c_str()) != 0 && errno != ENOENT)
  {
    return false;
  }
  Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         kNewFileMode));
  if (!file.valid())
  {
    return false;
  }
  const bool written = writeAll(file.get(), content) && ::fsync(file.get()) == 0;
  const bool closed = file.close();
  if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0)
  {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace

bool replaceFile(const std::filesystem::path& target, std::string_view content, std::string& error,
                 TemporaryName naming)
{
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
  {
    folder = ".";
  }
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);

  Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  bool replaced = false;
  if (naming == TemporaryName::kPartial)
  {
    const std::string partial = target.native() + std::string(kPartialSuffix);
    replaced = folderFd.valid() && lockFolder(folderFd.get()) &&
               writeAndRename(partial, target.native(), content, true);
  }
  else
  {
    // No lock: the folder is opened only to flush it, and a folder that cannot be opened (one
    // that may be written but not read) still takes the file.
    replaced =
        writeAndRename(uniqueTemporary(folder, target).native(), target.native(), content, false);
  }
  if (!replaced)
  {
    error = "could not write " + target.native();
    return false;
  }
  // The new content is in place; a failing folder flush cannot undo that, so it is not reported.
  if (folderFd.valid())
  {
    ::fsync(folderFd.get());
  }
  return true;
}

bool deleteNamedFile(const std::filesystem::path& file, std::string& error)
{
  std::error_code failure;
  if (std::filesystem::remove(file, failure) && !failure)
  {
    return true;
  }
  error = "could not delete " + file.filename().native();
  return false;
}

} // namespace telmarro::files
