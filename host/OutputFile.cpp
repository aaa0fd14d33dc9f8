#include "host/OutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::host
{

namespace
{

constexpr mode_t kSharedMode = 0666; // narrowed by the umask
constexpr mode_t kOwnerMode = 0600;
constexpr int kMaxTemporaryAttempts = 100;
// As many links as the system itself follows in one path before it gives up.
constexpr int kMaxLinks = 40;
// Short, so that a target with the longest name the folder takes still has a temporary beside
// it; its own, so that it never stands for a file the user made.
constexpr std::string_view kTemporaryPrefix = ".orvane-tmp-";

// What a path leads to once its links are followed.
struct Destination
{
  enum class Kind
  {
    Absent, // nothing there yet: a new file
    Regular,
    Stream, // a FIFO or a character device
    Refused
  };
  Kind kind = Kind::Absent;
  std::string path;   // what to open, or for a file the last name in its chain of links
  std::string folder; // for a file, the folder that path lies in
  std::string name;   // and its name there
  std::string reason; // why it is refused
};

Destination refused(Destination out, std::string reason)
{
  out.kind = Destination::Kind::Refused;
  out.reason = std::move(reason);
  return out;
}

// What is not a link: a file, a FIFO or a device, or something refused.
void classify(mode_t mode, Destination& out)
{
  if (S_ISREG(mode))
    out.kind = Destination::Kind::Regular;
  else if (S_ISFIFO(mode) || S_ISCHR(mode))
    out.kind = Destination::Kind::Stream;
  else
  {
    out.kind = Destination::Kind::Refused;
    out.reason =
        S_ISDIR(mode) ? std::strerror(EISDIR) : "not a regular file, a FIFO or a character device";
  }
}

// A file is made in its folder, which must be there for one to write into.
Destination inFolder(Destination out)
{
  const size_t slash = out.path.rfind('/');
  out.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : out.path.substr(0, slash);
  out.name = slash == std::string::npos ? out.path : out.path.substr(slash + 1);
  if (out.name.empty())
    return refused(std::move(out), std::strerror(EISDIR));
  if (::faccessat(AT_FDCWD, out.folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return refused(out, "folder " + out.folder + ": " + std::strerror(errno));
  return out;
}

Destination destination(const std::string& path)
{
  Destination out;
  out.path = path;
  // Through its links, the path leads to something other than a file: a FIFO or a device is
  // opened by the name given (also through links whose end names no file, as /dev/stdout's).
  struct stat info = {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
  {
    classify(info.st_mode, out);
    return out;
  }
  // A file, or nothing yet: what is replaced is the last name in the chain of links.
  for (int link = 0; link <= kMaxLinks; ++link)
  {
    if (::lstat(out.path.c_str(), &info) != 0)
    {
      // Nothing there yet is a new file; a name too long, a folder that is a file or one that
      // may not be looked into is no place for one.
      if (errno != ENOENT)
        return refused(std::move(out), std::strerror(errno));
      return inFolder(std::move(out));
    }
    if (!S_ISLNK(info.st_mode))
    {
      classify(info.st_mode, out);
      return out.kind == Destination::Kind::Regular ? inFolder(std::move(out)) : out;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(out.path.c_str(), buffer, sizeof buffer);
    if (length < 0 || size_t(length) >= sizeof buffer)
      return refused(std::move(out), std::strerror(length < 0 ? errno : ENAMETOOLONG));
    const std::string named(buffer, size_t(length));
    // A relative link names a file in the link's own folder.
    const size_t slash = out.path.rfind('/');
    out.path = named.starts_with('/') || slash == std::string::npos
                   ? named
                   : out.path.substr(0, slash + 1) + named;
  }
  return refused(std::move(out), std::strerror(ELOOP));
}

// Where a target's bytes land: the file that is there, else the folder a new one would be made
// in and its name there.
struct Landing
{
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;      // of a new file
  bool isDevice = false; // a character device
};

std::optional<Landing> landingOf(const std::string& path, bool standardOutput)
{
  struct stat info = {};
  if (standardOutput ? ::fstat(STDOUT_FILENO, &info) == 0 : ::stat(path.c_str(), &info) == 0)
    return Landing{info.st_dev, info.st_ino, {}, S_ISCHR(info.st_mode)};
  if (standardOutput)
    return std::nullopt;
  const Destination to = destination(path);
  if (to.kind != Destination::Kind::Absent || ::stat(to.folder.c_str(), &info) != 0)
    return std::nullopt;
  return Landing{info.st_dev, info.st_ino, to.name, false};
}

std::string failure(const char* what, const std::string& path, int why)
{
  return std::string(what) + " " + path + ": " + std::strerror(why);
}

// How the error texts name the host's standard output.
constexpr const char* kStandardOutputName = "standard output";

// Standard output must be open for writing: a closed one's descriptor would be taken by the next
// file the host opens, which would then get the audio or the state. Audio or a state is no text
// for a terminal either, whose escape sequences its bytes would make.
bool standardOutputUsable(std::string& error)
{
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  const char* reason = nullptr;
  if (flags < 0)
    reason = "it is closed";
  else if ((flags & O_ACCMODE) == O_RDONLY)
    reason = "it is open for reading only";
  else if (::isatty(STDOUT_FILENO) != 0)
    reason = "it is a terminal (send it down a pipe or into a file)";
  else
    return true;
  error = std::string("cannot write ") + kStandardOutputName + ": " + reason;
  return false;
}

// The temporaries that are open, for a signal handler to remove: each entry is written while it
// is Filling, and read by the handler only while it is Ready.
constexpr int kMaxPending = 8;
constexpr size_t kPendingNameBytes = 40;
struct Pending
{
  enum State : int
  {
    Free,
    Filling,
    Ready
  };
  std::atomic<int> state{Free};
  int folder = -1;
  char name[kPendingNameBytes] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
Pending gPending[kMaxPending];

// Claims an entry for a temporary about to be made; -1 when all are taken (the file is then
// written all the same, only not removed by a signal).
int claimPending()
{
  for (int slot = 0; slot < kMaxPending; ++slot)
  {
    int expected = Pending::Free;
    if (gPending[slot].state.compare_exchange_strong(expected, Pending::Filling))
      return slot;
  }
  return -1;
}

void setPending(int slot, int folder, const std::string& name)
{
  if (slot < 0)
    return;
  Pending& entry = gPending[slot];
  entry.state.store(Pending::Filling);
  entry.folder = folder;
  const size_t length = std::min(name.size(), kPendingNameBytes - 1);
  std::memcpy(entry.name, name.data(), length);
  entry.name[length] = '\0';
  entry.state.store(Pending::Ready, std::memory_order_release);
}

void releasePending(int slot)
{
  if (slot >= 0)
    gPending[slot].state.store(Pending::Free, std::memory_order_release);
}

} // namespace

OutputFile::~OutputFile()
{
  discard();
}

bool OutputFile::check(const std::string& path, std::string& error)
{
  if (path == kStandardOutput)
    return standardOutputUsable(error);
  const Destination to = destination(path);
  if (to.kind != Destination::Kind::Refused)
    return true;
  error = "cannot write " + path + ": " + to.reason;
  return false;
}

bool OutputFile::open(const std::string& target, std::string& error, Access access)
{
  discard();
  mTarget = target;
  mEnd = 0;
  mReaderGone = false;
  if (target == kStandardOutput)
    return openStandardOutput(error);
  const Destination to = destination(target);
  switch (to.kind)
  {
  case Destination::Kind::Refused:
    error = "cannot write " + target + ": " + to.reason;
    return false;
  case Destination::Kind::Stream:
  {
    // Not created and not truncated; a FIFO waits here for its reader, as any writer would.
    // Its links are followed; what the descriptor reaches is checked below.
    mFd = ::open(to.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (mFd < 0)
    {
      error = failure("cannot open", target, errno);
      return false;
    }
    struct stat info = {};
    if (::fstat(mFd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)))
    {
      // Something else took its place since it was looked at: it is not written into unasked.
      ::close(mFd);
      mFd = -1;
      error = "cannot write " + target + ": it changed while it was being opened";
      return false;
    }
    mStreamed = true;
    return true;
  }
  case Destination::Kind::Absent:
  case Destination::Kind::Regular:
    break;
  }
  // The folder is held from here on: renamed meanwhile, it still gets the file.
  mFolder = ::open(to.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (mFolder < 0)
  {
    error = failure("cannot create", target, errno);
    return false;
  }
  mName = to.name;
  mSlot = claimPending();
  const mode_t mode = access == Access::Owner ? kOwnerMode : kSharedMode;
  for (int attempt = 0; attempt < kMaxTemporaryAttempts; ++attempt)
  {
    mTemporary =
        std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-" + std::to_string(attempt);
    // Known to a signal before it exists, so that none comes between.
    setPending(mSlot, mFolder, mTemporary);
    mFd = ::openat(mFolder, mTemporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (mFd >= 0 || errno != EEXIST)
      break;
  }
  if (mFd < 0)
  {
    // The temporary name is the host's own affair: the error names the file the user asked for.
    error = failure("cannot create", target, errno);
    mTemporary.clear();
    closeFolder();
    return false;
  }
  // A umask that takes the owner's own rights away does not apply to a file for the owner alone.
  if (access == Access::Owner && ::fchmod(mFd, kOwnerMode) != 0)
    return fail("cannot create", error);
  return true;
}

bool OutputFile::openStandardOutput(std::string& error)
{
  mTarget = kStandardOutputName;
  if (!standardOutputUsable(error))
    return false;
  // Whatever standard output is (a pipe, a file the shell opened, a socket) is written straight
  // into, from where it stands, as a stream: it is not the host's to replace or to go back in.
  mFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (mFd < 0)
  {
    error = failure("cannot write", mTarget, errno);
    return false;
  }
  mStreamed = true;
  return true;
}

bool OutputFile::write(const void* data, size_t size, std::string& error)
{
  return writeAt(mEnd, data, size, error);
}

bool OutputFile::writeAt(uint64_t offset, const void* data, size_t size, std::string& error)
{
  if (mStreamed && offset != mEnd)
  {
    errno = ESPIPE;
    return fail("cannot write", error);
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0)
  {
    const ssize_t n =
        mStreamed ? ::write(mFd, bytes, size) : ::pwrite(mFd, bytes, size, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EPIPE)
      mReaderGone = true;
    if (n <= 0)
      return fail("cannot write", error);
    bytes += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
  mEnd = std::max(mEnd, offset);
  return true;
}

bool OutputFile::commit(std::string& error)
{
  // A FIFO or a device has nothing to flush to a disk.
  if (!mStreamed && ::fsync(mFd) != 0)
    return fail("cannot write", error);
  const int fd = mFd;
  mFd = -1;
  if (::close(fd) != 0)
  {
    error = failure("cannot write", mTarget, errno);
    discard();
    return false;
  }
  if (!mStreamed && ::renameat(mFolder, mTemporary.c_str(), mFolder, mName.c_str()) != 0)
  {
    error = failure("cannot replace", mTarget, errno);
    discard();
    return false;
  }
  mTemporary.clear();
  mStreamed = false;
  closeFolder();
  return true;
}

void OutputFile::discard()
{
  if (mFd >= 0)
    ::close(mFd);
  mFd = -1;
  if (!mTemporary.empty())
    ::unlinkat(mFolder, mTemporary.c_str(), 0);
  mTemporary.clear();
  mStreamed = false;
  closeFolder();
}

void OutputFile::closeFolder()
{
  // Given up by a signal only once the temporary is gone.
  releasePending(mSlot);
  mSlot = -1;
  if (mFolder >= 0)
    ::close(mFolder);
  mFolder = -1;
}

bool OutputFile::sameFile(const std::string& a, const std::string& b)
{
  const std::optional<Landing> first = landingOf(a, a == kStandardOutput);
  const std::optional<Landing> second = landingOf(b, b == kStandardOutput);
  if (!first || !second)
    return a == b;
  return first->device == second->device && first->inode == second->inode &&
         first->name == second->name && !first->isDevice;
}

bool OutputFile::streams(const std::string& path)
{
  return path == kStandardOutput || destination(path).kind == Destination::Kind::Stream;
}

bool OutputFile::writeWhole(const std::string& target, const void* data, size_t size,
                            std::string& error, Access access)
{
  OutputFile file;
  return file.open(target, error, access) && file.write(data, size, error) && file.commit(error);
}

void OutputFile::removeTemporaries()
{
  for (Pending& entry : gPending)
    if (entry.state.load(std::memory_order_acquire) == Pending::Ready)
      ::unlinkat(entry.folder, entry.name, 0);
}

bool OutputFile::fail(const char* what, std::string& error)
{
  error = failure(what, mTarget, errno ? errno : EIO);
  discard();
  return false;
}

} // namespace orvane::host
