#include "host/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::host
{

namespace
{
constexpr size_t kReadChunk = 1 << 16;
} // namespace

bool WholeFile::read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
  {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info = {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
  {
    ::close(fd);
    error = "cannot read " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  bytes.clear();
  if (S_ISREG(info.st_mode))
    bytes.reserve(size_t(info.st_size));
  for (;;)
  {
    const size_t used = bytes.size();
    bytes.resize(used + kReadChunk);
    const ssize_t got = ::read(fd, bytes.data() + used, kReadChunk);
    if (got < 0 && errno == EINTR)
    {
      bytes.resize(used);
      continue;
    }
    if (got <= 0)
    {
      const int readError = got < 0 ? errno : 0;
      bytes.resize(used);
      ::close(fd);
      if (readError == 0)
        return true;
      error = "cannot read " + path + ": " + std::strerror(readError);
      return false;
    }
    bytes.resize(used + size_t(got));
  }
}

} // namespace orvane::host
