// A UDP relay on 127.0.0.1 for the sender's soak tests: datagrams sent to its port go on to a
// target port, the target's answers go back to whoever sent last, and each direction loses a
// given share of datagrams (a seeded random draw, so a run can be repeated). Its own thread
// forwards; the counters may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace orvane::srt::test
{

class LossyRelay
{
public:
  // Forwards to 127.0.0.1:`targetPort`, losing `lossShare` (0 to 1) of the datagrams each way.
  LossyRelay(int targetPort, double lossShare, uint32_t seed = 1);
  ~LossyRelay();
  LossyRelay(const LossyRelay&) = delete;
  LossyRelay& operator=(const LossyRelay&) = delete;

  // The port callers send to; 0 when the relay could not open its sockets.
  int port() const { return mPort; }
  long forwarded() const { return mForwarded.load(); }
  long dropped() const { return mDropped.load(); }

private:
  void run(uint32_t seed);

  int mFront = -1; // the callers' side, bound to port()
  int mBack = -1;  // the target's side, connected to the target
  int mPort = 0;
  double mLossShare;
  std::atomic<bool> mStop{false};
  std::atomic<long> mForwarded{0};
  std::atomic<long> mDropped{0};
  std::thread mThread;
};

} // namespace orvane::srt::test
