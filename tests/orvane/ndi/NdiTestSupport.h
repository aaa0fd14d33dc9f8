// Test support for the NDI sender: a clock the test sets by hand (its calls count the sender's
// turns), access to the stand-in runtime's probe and sources held by "other programs".
#pragma once

#include "orvane/ndi/NdiOutput.h"
#include "orvane/ndi/Runtime.h"
#include "platform/ndi-runtime/NdiRuntimeProbe.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::ndi::testing
{

using ::tests::waitFor;

class TestClock
{
public:
  NdiOutput::Clock clock()
  {
    return [this]
    {
      mCalls.fetch_add(1);
      if (mThrowNext.exchange(false))
        throw std::bad_alloc();
      return mNow.load();
    };
  }

  void set(double seconds) { mNow.store(seconds); }
  // The next call throws, as an allocation failing in the middle of a turn would.
  void throwNext() { mThrowNext.store(true); }

  // Waits until the sender has begun `turns` more turns; with two, at least one whole turn has seen
  // the time last set.
  void waitTurns(int turns = 2)
  {
    const long target = mCalls.load() + turns;
    ASSERT_TRUE(waitFor([&] { return mCalls.load() >= target; }));
  }

private:
  std::atomic<double> mNow{0.0};
  std::atomic<long> mCalls{0};
  std::atomic<bool> mThrowNext{false};
};

// Where the loader finds the runtime: beside the test's Contents/MacOS folder.
inline std::string runtimePath()
{
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return {};
  const std::string path(exe, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "../Frameworks/libndi.dylib";
}

// Whether the runtime is loaded in this process.
inline bool runtimeLoaded()
{
  void* handle = dlopen(runtimePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr)
    dlclose(handle);
  return handle != nullptr;
}

// The stand-in runtime's probe, from the library that Runtime::get loaded.
inline const NdiRuntimeProbe* runtimeProbe()
{
  static const NdiRuntimeProbe* probe = []() -> const NdiRuntimeProbe*
  {
    if (Runtime::get()->table == nullptr)
      return nullptr;
    void* handle = dlopen(runtimePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
      return nullptr;
    const auto entry = reinterpret_cast<NdiRuntimeProbeEntry>(dlsym(handle, ndilib::kProbeSymbol));
    return entry != nullptr ? entry() : nullptr;
  }();
  return probe;
}

inline NdiRuntimeSourceStats sourceStats(const std::string& name)
{
  NdiRuntimeSourceStats stats{};
  if (runtimeProbe()->stats(name.c_str(), &stats) == 0)
    ADD_FAILURE() << "the runtime never saw a source named " << name;
  return stats;
}

inline bool everCreated(const std::string& name)
{
  NdiRuntimeSourceStats stats{};
  return runtimeProbe()->stats(name.c_str(), &stats) != 0 && stats.creations > 0;
}

// A source that another program holds on the network.
class OtherSource
{
public:
  explicit OtherSource(const std::string& name)
  {
    NDIlib_send_create_t settings{};
    settings.p_ndi_name = name.c_str();
    mSource = Runtime::get()->table->send_create(&settings);
    EXPECT_NE(mSource, nullptr) << name;
  }
  OtherSource(const OtherSource&) = delete;
  OtherSource& operator=(const OtherSource&) = delete;
  ~OtherSource() { release(); }

  void release()
  {
    if (mSource != nullptr)
      Runtime::get()->table->send_destroy(mSource);
    mSource = nullptr;
  }

private:
  NDIlib_send_instance_t mSource = nullptr;
};

// A name and all its numbered variants, held by other programs.
inline std::vector<std::unique_ptr<OtherSource>> takeEveryName(const std::string& base)
{
  std::vector<std::unique_ptr<OtherSource>> others;
  others.push_back(std::make_unique<OtherSource>(base));
  for (int n = NdiOutput::kFirstNumber; n <= NdiOutput::kLastNumber; ++n)
    others.push_back(std::make_unique<OtherSource>(base + " " + std::to_string(n)));
  return others;
}

// Sets an environment variable for the scope of a test; only while no sender thread runs.
class ScopedEnv
{
public:
  ScopedEnv(const char* name, const char* value)
      : mName(name)
  {
    setenv(name, value, 1);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { unsetenv(mName); }

private:
  const char* mName;
};

// The full name the runtime gives a source: the machine's name, then the name in parentheses.
inline void expectSourceName(const std::string& full, const std::string& name)
{
  const std::string tail = " (" + name + ")";
  ASSERT_GT(full.size(), tail.size()) << full;
  EXPECT_EQ(full.substr(full.size() - tail.size()), tail) << full;
}

} // namespace orvane::ndi::testing
