// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// a test, with small helpers to lay out fixture files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace telmarro::testing
{

class TempFolder
{
public:
  TempFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "telmarro-XXXXXX").native();
    if (::mkdtemp(pattern.data()) != nullptr)
    {
      mPath = pattern;
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }

  const std::filesystem::path& path() const { return mPath; }
  std::filesystem::path operator/(std::string_view name) const { return mPath / name; }

  static void write(const std::filesystem::path& file, std::string_view content)
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }

  static std::string read(const std::filesystem::path& file)
  {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The names of the entries directly in `folder`.
  static std::set<std::string> entries(const std::filesystem::path& folder)
  {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
      names.insert(entry.path().filename().native());
    }
    return names;
  }

private:
  std::filesystem::path mPath;
};

} // namespace telmarro::testing
