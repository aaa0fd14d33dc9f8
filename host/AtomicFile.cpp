/*
 * Writes a file so that the target holds either its old bytes or all of the new ones. open creates
 * a uniquely named temporary file beside the target, write and writeAt fill it, and commit syncs,
 * closes and renames it over the target. Any failure goes through discard, which closes and
 * unlinks the temporary; the destructor does the same for a file that was never committed.
 */
#include "host/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::host
{

namespace
{
constexpr mode_t kFileMode = 0666; // narrowed by the umask
constexpr int kMaxTemporaryAttempts = 100;
} // namespace

AtomicFile::~AtomicFile()
{
  discard();
}

bool AtomicFile::open(const std::string& target, std::string& error)
{
  discard();
  mTarget = target;
  mEnd = 0;
  // O_EXCL never reuses an existing file. On EEXIST the next attempt changes the counter in the
  // name, and any other error ends the loop.
  for (int attempt = 0; attempt < kMaxTemporaryAttempts; ++attempt)
  {
    mTemporary = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    mFd = ::open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (mFd >= 0)
      return true;
    if (errno != EEXIST)
      break;
  }
  // The temporary name is the host's own affair: the error names the file the user asked for.
  error = "cannot create " + target + ": " + std::strerror(errno);
  mTemporary.clear();
  return false;
}

bool AtomicFile::write(const void* data, size_t size, std::string& error)
{
  return writeAt(mEnd, data, size, error);
}

bool AtomicFile::writeAt(uint64_t offset, const void* data, size_t size, std::string& error)
{
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0)
  {
    const ssize_t n = ::pwrite(mFd, bytes, size, off_t(offset));
    if (n < 0 && errno == EINTR)
      continue;
    // A write of zero bytes sets no errno and would otherwise loop forever, so it fails too; fail
    // then falls back to EIO.
    if (n <= 0)
      return fail("cannot write", error);
    bytes += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
  // max keeps the end where it was when writeAt overwrites earlier bytes, so a later write still
  // appends.
  mEnd = std::max(mEnd, offset);
  return true;
}

bool AtomicFile::commit(std::string& error)
{
  if (::fsync(mFd) != 0)
    return fail("cannot write", error);
  const int fd = mFd;
  // The descriptor is cleared before close so that discard, on either failure path below, does not
  // close it a second time.
  mFd = -1;
  if (::close(fd) != 0)
  {
    error = "cannot write " + mTarget + ": " + std::strerror(errno);
    discard();
    return false;
  }
  if (::rename(mTemporary.c_str(), mTarget.c_str()) != 0)
  {
    error = "cannot replace " + mTarget + ": " + std::strerror(errno);
    discard();
    return false;
  }
  mTemporary.clear();
  return true;
}

void AtomicFile::discard()
{
  if (mFd >= 0)
    ::close(mFd);
  mFd = -1;
  if (!mTemporary.empty())
    ::unlink(mTemporary.c_str());
  mTemporary.clear();
}

bool AtomicFile::writeWhole(const std::string& target, const void* data, size_t size,
                            std::string& error)
{
  AtomicFile file;
  return file.open(target, error) && file.write(data, size, error) && file.commit(error);
}

bool AtomicFile::fail(const char* what, std::string& error)
{
  error = std::string(what) + " " + mTarget + ": " + std::strerror(errno ? errno : EIO);
  discard();
  return false;
}

} // namespace orvane::host
