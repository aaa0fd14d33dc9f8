/*
 * Lists a folder through a descriptor opened on it. filesWithExtension first checks with stat that
 * the path is a folder, then opens it and wraps the descriptor in a DIR owned by a unique_ptr.
 * collect then walks the entries and keeps the regular files with a matching extension.
 */
#include "telmarro/files/FolderListing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace telmarro::files
{
namespace
{

struct DirCloser
{
  // closedir also closes the descriptor that fdopendir took over.
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isRegularFileAt(int folderFd, const char* name)
{
  struct stat status = {};
  // Flags 0 make fstatat follow a symbolic link, and the name is looked up relative to the
  // folder's descriptor rather than through the joined path.
  return ::fstatat(folderFd, name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// Lists the open folder; false when reading the listing fails.
bool collect(DIR* dir, const std::filesystem::path& folder, std::string_view extension,
             std::vector<std::filesystem::path>& files)
{
  while (true)
  {
    // readdir returns null both at the end and on an error, so clearing errno first is the only
    // way to tell the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr)
    {
      return errno == 0;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..")
    {
      continue;
    }
    const std::filesystem::path path = folder / name;
    // extension() treats a leading-dot name such as ".json" as having no extension, so such a file
    // never matches.
    if (path.extension().native() == extension && isRegularFileAt(::dirfd(dir), entry->d_name))
    {
      files.push_back(path);
    }
  }
}

} // namespace

bool filesWithExtension(const std::filesystem::path& folder, std::string_view extension,
                        std::vector<std::filesystem::path>& files, std::string& error)
{
  files.clear();
  // Missing, not a folder, or without a status that can be read: there is nothing to list.
  struct stat status = {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
  {
    return true;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::unique_ptr<DIR, DirCloser> dir(fd >= 0 ? ::fdopendir(fd) : nullptr);
  // fdopendir owns the descriptor only when it succeeds, so a failed wrap must close it here.
  if (fd >= 0 && !dir)
  {
    ::close(fd);
  }
  if (!dir || !collect(dir.get(), folder, extension, files))
  {
    // A listing that failed part way drops what it had already gathered.
    files.clear();
    error = "could not list " + folder.native();
    return false;
  }
  return true;
}

} // namespace telmarro::files
