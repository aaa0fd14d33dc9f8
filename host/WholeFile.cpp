/*
 * Opens a path only when it names a regular file, and reads such a file whole within a size limit.
 * openRegular opens without blocking, checks the file type with fstat on the open descriptor, and
 * returns the size. read builds on it, reading until end of file into a buffer one byte larger
 * than the size, which catches a file that grew past the limit.
 */
#include "host/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::host
{

namespace
{

constexpr size_t kMiB = size_t(1) << 20;

// A limit of whole MiB reads as such: 1048576 gives "1 MiB", and 1000 gives "1000 bytes".
std::string sizeText(size_t bytes)
{
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

} // namespace

int WholeFile::openRegular(const std::string& path, std::string& error, uint64_t* size)
{
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. It changes nothing
  // for the regular files that are kept.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
  {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info = {};
  // The type is checked on the descriptor already open, so the file checked is the one later read.
  if (::fstat(fd, &info) != 0)
  {
    const int why = errno;
    ::close(fd);
    error = "cannot read " + path + ": " + std::strerror(why);
    return -1;
  }
  if (!S_ISREG(info.st_mode))
  {
    ::close(fd);
    error = "cannot read " + path + ": " +
            (S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    return -1;
  }
  if (size != nullptr)
    *size = uint64_t(info.st_size);
  return fd;
}

bool WholeFile::read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                     size_t maxBytes)
{
  uint64_t size = 0;
  const int fd = openRegular(path, error, &size);
  if (fd < 0)
    return false;
  const std::string tooLarge = "cannot read " + path + ": larger than " + sizeText(maxBytes);
  if (size > maxBytes)
  {
    ::close(fd);
    error = tooLarge;
    return false;
  }
  // One byte beyond the limit is room enough to see a file that grew since its size was read.
  bytes.assign(size_t(size) + 1, 0);
  size_t used = 0;
  for (;;)
  {
    if (used == bytes.size())
    {
      if (used > maxBytes)
      {
        ::close(fd);
        error = tooLarge;
        return false;
      }
      // The buffer is full, so it doubles plus one, up to maxBytes + 1; filling that last size
      // means the file is too large. A 100-byte file that grew to 300 bytes, with a 1 MiB limit,
      // gets room for 101, then 203, then 407 bytes.
      bytes.resize(std::min(maxBytes + 1, used * 2 + 1));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
    {
      // A read of 0 is end of file and success; the buffer is cut down to the bytes read.
      const int readError = got < 0 ? errno : 0;
      ::close(fd);
      bytes.resize(used);
      if (readError == 0)
        return true;
      error = "cannot read " + path + ": " + std::strerror(readError);
      return false;
    }
    used += size_t(got);
  }
}

} // namespace orvane::host
