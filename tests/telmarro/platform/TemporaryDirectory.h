// A fresh directory under the system's temporary folder, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace telmarro::testing
{

// A unique directory made by mkdtemp, which fills in the XXXXXX in place. Failure throws, so
// path() always names a created directory.
class TemporaryDirectory
{
public:
  TemporaryDirectory()
  {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "telmarro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("mkdtemp failed");
    root = pattern;
  }
  ~TemporaryDirectory()
  {
    std::error_code error;
    // Owner rights are added back to the root first, so remove_all can enter it even if a test
    // took them away. Errors go into `error` and are ignored rather than thrown.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(root, error);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return root; }

private:
  std::filesystem::path root;
};

} // namespace telmarro::testing
