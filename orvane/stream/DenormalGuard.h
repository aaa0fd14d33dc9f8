// Switches the processor's flush-to-zero and denormals-are-zero modes on for the life of the
// guard and restores the floating-point control word it found, also when the scope is left by an
// exception. [audio-thread]
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace orvane::stream
{

class DenormalGuard
{
public:
#if defined(__x86_64__) || defined(__i386__)
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;

  DenormalGuard()
      : mSaved(_mm_getcsr())
  {
    _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
  }
  ~DenormalGuard()
  {
    _mm_setcsr(mSaved);
  }

  static unsigned controlWord()
  {
    return _mm_getcsr();
  }
#elif defined(__aarch64__)
  static constexpr uint64_t kFlushToZero = uint64_t{1} << 24;

  DenormalGuard()
      : mSaved(controlWord())
  {
    setControlWord(mSaved | kFlushToZero);
  }
  ~DenormalGuard()
  {
    setControlWord(mSaved);
  }

  static uint64_t controlWord()
  {
    uint64_t word = 0;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(word));
    return word;
  }
#else
  static unsigned controlWord()
  {
    return 0;
  }
#endif

  DenormalGuard(const DenormalGuard&) = delete;
  DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
  unsigned mSaved;
#elif defined(__aarch64__)
  static void setControlWord(uint64_t word)
  {
    __asm__ __volatile__("msr fpcr, %0" : : "r"(word));
  }
  uint64_t mSaved;
#endif
};

} // namespace orvane::stream
