#include "telmarro/files/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace telmarro::files
{
namespace
{

constexpr mode_t kNewFileMode = 0666;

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

// Writes and flushes the temporary file, then renames it over the target; the caller holds the
// folder lock. Removes the temporary file again on every failure after creating it.
bool writeAndRename(const std::string& partial, const std::string& target, std::string_view content)
{
  if (::unlink(partial.c_str()) != 0 && errno != ENOENT)
  {
    return false;
  }
  Descriptor file(
      ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
  if (!file.valid())
  {
    return false;
  }
  const bool written = writeAll(file.get(), content) && ::fsync(file.get()) == 0;
  const bool closed = file.close();
  if (!written || !closed || ::rename(partial.c_str(), target.c_str()) != 0)
  {
    ::unlink(partial.c_str());
    return false;
  }
  return true;
}

} // namespace

bool replaceFile(const std::filesystem::path& target, std::string_view content, std::string& error)
{
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
  {
    folder = ".";
  }
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);

  Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string partial = target.native() + std::string(kPartialSuffix);
  if (!folderFd.valid() || !lockFolder(folderFd.get()) ||
      !writeAndRename(partial, target.native(), content))
  {
    error = "could not write " + target.native();
    return false;
  }
  // The new content is in place; a failing folder flush cannot undo that, so it is not reported.
  ::fsync(folderFd.get());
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
