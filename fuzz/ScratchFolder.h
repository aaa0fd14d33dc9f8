// A scratch folder for one input of a fuzz target that reads files: made under $TMPDIR (or /tmp)
// and removed with everything in it when it goes out of scope, so that no run leaves files behind
// (libFuzzer ends its process without running exit handlers). [any-thread]
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace orvane::fuzz
{

class ScratchFolder
{
public:
  ScratchFolder()
  {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvane-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    mPath = pattern;
  }
  ~ScratchFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return mPath; }

private:
  std::filesystem::path mPath;
};

// Replaces `path` with exactly `bytes`.
inline void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    std::abort();
}

} // namespace orvane::fuzz
