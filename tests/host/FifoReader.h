// Test support: a FIFO with a reader on a thread of its own, which keeps what a writer sends
// until the writer closes. Open the writer between the constructor and start(), so that the
// writer does not wait for a reader and the reader does not see an end before the writer came.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::host::test
{

class FifoReader
{
public:
  explicit FifoReader(const std::string& path)
  {
    if (::mkfifo(path.c_str(), 0600) == 0)
      mFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~FifoReader() { bytes(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool made() const { return mFd >= 0; }

  // Reads, blocking, until every writer has closed.
  void start()
  {
    ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) & ~O_NONBLOCK);
    mThread = std::thread(
        [this]
        {
          uint8_t buffer[4096];
          ssize_t got = 0;
          while ((got = ::read(mFd, buffer, sizeof buffer)) > 0)
            mBytes.insert(mBytes.end(), buffer, buffer + got);
        });
  }

  // What arrived; waits for the writer to close first.
  const std::vector<uint8_t>& bytes()
  {
    if (mThread.joinable())
      mThread.join();
    if (mFd >= 0)
      ::close(mFd);
    mFd = -1;
    return mBytes;
  }

private:
  int mFd = -1;
  std::thread mThread;
  std::vector<uint8_t> mBytes; // the reader thread's until joined
};

} // namespace orvane::host::test
