// A scratch folder for the fuzz targets that read files: made once per process under $TMPDIR (or
// /tmp) and removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace orvane::fuzz
{

inline const std::filesystem::path& fuzzDirectory()
{
  static const std::filesystem::path dir = []
  {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orvane-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      std::abort();
    std::atexit([] { std::filesystem::remove_all(fuzzDirectory()); });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

// Replaces `path` with exactly `bytes`.
inline void writeBytes(const std::filesystem::path& path, std::string_view bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    std::abort();
}

} // namespace orvane::fuzz
