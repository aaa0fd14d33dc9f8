// The leak checker's suppressions for libsrt hide only what libsrt allocates itself: memory that
// our own code allocates and loses inside a hook that libsrt calls is still reported.
#include "tests/support/WaitFor.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <srt/srt.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_LEAK_CHECKER 1
#endif
#endif

#ifdef ORVANE_LEAK_CHECKER
namespace
{

constexpr int kLeakedBytes = 4096;
constexpr uintptr_t kHidingMask = 0x5a5a5a5a5a5a5a5aU;

// The hidden address keeps the block out of the leak checker's reach, as a lost pointer would.
std::atomic<uintptr_t> gHiddenBlock{0};
std::atomic<bool> gHookRan{false};

// An admission hook that allocates a block and loses it, then refuses the caller.
int leakingHook(void*, SRTSOCKET, int, const sockaddr*, const char*)
{
  auto* block = new char[kLeakedBytes];
  block[0] = 1;
  gHiddenBlock.store(reinterpret_cast<uintptr_t>(block) ^ kHidingMask);
  gHookRan.store(true);
  return -1;
}

bool setNonBlocking(SRTSOCKET socket)
{
  const bool no = false;
  return srt_setsockflag(socket, SRTO_RCVSYN, &no, sizeof no) == 0 &&
         srt_setsockflag(socket, SRTO_SNDSYN, &no, sizeof no) == 0;
}

// In the child process: a listener on 127.0.0.1 whose hook leaks, and a caller that makes libsrt
// run it. Exits normally, so that the leak checker runs at exit.
[[noreturn]] void leakInsideLibsrtHookAndExit()
{
  srt_startup();
  const SRTSOCKET listener = srt_create_socket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == SRT_INVALID_SOCK || !setNonBlocking(listener) ||
      srt_listen_callback(listener, &leakingHook, nullptr) != 0 ||
      srt_bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      srt_listen(listener, 1) != 0 ||
      srt_getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::_Exit(2);
  const SRTSOCKET caller = srt_create_socket();
  if (caller == SRT_INVALID_SOCK || !setNonBlocking(caller) ||
      srt_connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
          SRT_ERROR ||
      !tests::waitFor([] { return gHookRan.load(); }))
    std::_Exit(3);
  srt_close(caller);
  srt_close(listener);
  std::exit(0);
}

} // namespace
#endif

TEST(LibsrtLeakSuppression, ALeakOfOursInsideALibsrtHookIsStillReported)
{
#ifndef ORVANE_LEAK_CHECKER
  GTEST_SKIP() << "this build has no leak checker";
#else
  // The child starts afresh with the suppressions that the test stage uses, and with the leak
  // checker on whatever the caller's options say (a later setting of a flag wins).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string options = std::string("suppressions=") + ORVANE_SOURCE_DIR + "/tests/lsan.supp";
  setenv("LSAN_OPTIONS", options.c_str(), 1);
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  const std::string leaksOn =
      std::string(asanOptions != nullptr ? asanOptions : "") + ":detect_leaks=1";
  setenv("ASAN_OPTIONS", leaksOn.c_str(), 1);
  EXPECT_DEATH(leakInsideLibsrtHookAndExit(), "LeakSanitizer: detected memory leaks.*leakingHook");
#endif
}
