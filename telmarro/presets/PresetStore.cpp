#include "telmarro/presets/PresetStore.h"

#include "telmarro/files/FileReplace.h"
#include "telmarro/files/FolderListing.h"
#include "telmarro/files/SafeNames.h"
#include "telmarro/presets/Base64.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmarro::presets
{
namespace
{

constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
constexpr char kSpace = ' ';
constexpr char kKeySeparator = '=';
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kStateKey = "state";
constexpr std::size_t kReadChunk = 4096;

// True when `content`, which holds at least the header and two more bytes, begins with the header
// line ended by a line feed or by a carriage return and a line feed.
bool beginsWithHeaderLine(std::string_view content, std::string_view header)
{
  if (!content.starts_with(header))
  {
    return false;
  }
  const std::string_view end = content.substr(header.size());
  return end.front() == kLineFeed || (end[0] == kCarriageReturn && end[1] == kLineFeed);
}

enum class FileRead
{
  Read,
  NotOurs,
  TooLarge
};

// The whole content of a regular file of at most kMaxPresetFileBytes. NotOurs when it cannot be
// opened, is not a regular file (a FIFO would block), reading fails or its first line is plainly
// not `header` (a large file of another kind is not read any further); TooLarge when it begins
// like a preset but its size, as the file system gives it or as it grows while being read, passes
// the limit: then no more than the first line is read.
FileRead readRegularFile(const std::filesystem::path& file, std::string_view header,
                         std::string& content)
{
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
  {
    return FileRead::NotOurs;
  }
  struct stat status = {};
  const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  bool tooLarge = regular && std::uintmax_t(status.st_size) > kMaxPresetFileBytes;
  FileRead result = regular ? FileRead::Read : FileRead::NotOurs;
  bool headerSeen = false;
  char buffer[kReadChunk];
  while (result == FileRead::Read)
  {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0)
    {
      break;
    }
    if (got < 0)
    {
      if (errno != EINTR)
      {
        result = FileRead::NotOurs;
      }
      continue;
    }
    content.append(buffer, static_cast<std::size_t>(got));
    tooLarge = tooLarge || content.size() > kMaxPresetFileBytes;
    if (!headerSeen && content.size() >= header.size() + 2)
    {
      headerSeen = true;
      if (!beginsWithHeaderLine(content, header))
      {
        result = FileRead::NotOurs;
      }
    }
    if (result == FileRead::Read && tooLarge && headerSeen)
    {
      result = FileRead::TooLarge;
    }
  }
  ::close(fd);
  return result;
}

// Takes the next line off `text` (a last line without a line feed included) without its line
// feed and one trailing carriage return; false when nothing is left.
bool takeLine(std::string_view& text, std::string_view& line)
{
  if (text.empty())
  {
    return false;
  }
  const std::size_t end = text.find(kLineFeed);
  line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (!line.empty() && line.back() == kCarriageReturn)
  {
    line.remove_suffix(1);
  }
  return true;
}

// The name as a preset file stores it: line breaks become spaces.
std::string storedName(std::string_view name)
{
  std::string stored(name);
  std::replace(stored.begin(), stored.end(), kLineFeed, kSpace);
  std::replace(stored.begin(), stored.end(), kCarriageReturn, kSpace);
  return stored;
}

bool byNameThenFile(const SavedPreset& a, const SavedPreset& b)
{
  if (a.name != b.name)
  {
    return a.name < b.name;
  }
  return a.file.native() < b.file.native();
}

} // namespace

std::filesystem::path userPresetDirectory(const Format& format, const std::filesystem::path& base)
{
  return base / format.folder / kPresetsFolder;
}

bool readPreset(const Format& format, const std::filesystem::path& file, SavedPreset& preset,
                std::string& error)
{
  const std::string fileName = file.filename().native();
  std::string content;
  const FileRead read = readRegularFile(file, format.header, content);
  if (read == FileRead::TooLarge)
  {
    error = "the preset file is too large: " + fileName;
    return false;
  }
  std::string_view rest = content;
  std::string_view line;
  if (read != FileRead::Read || !takeLine(rest, line) || line != format.header)
  {
    error = std::string("not an ") + format.displayName + " preset: " + fileName;
    return false;
  }
  preset.name.clear();
  preset.state.clear();
  preset.file.clear();
  bool hasState = false;
  while (takeLine(rest, line))
  {
    const std::size_t separator = line.find(kKeySeparator);
    if (separator == std::string_view::npos)
    {
      continue;
    }
    const std::string_view key = line.substr(0, separator);
    const std::string_view value = line.substr(separator + 1);
    if (key == kNameKey)
    {
      preset.name.assign(value);
    }
    else if (key == kStateKey)
    {
      hasState = fromBase64(value, preset.state) && !preset.state.empty();
    }
  }
  if (!hasState)
  {
    error = "the preset has no readable state: " + fileName;
    return false;
  }
  if (preset.name.empty())
  {
    preset.name = file.stem().native();
  }
  preset.file = file;
  return true;
}

bool listPresets(const Format& format, const std::filesystem::path& folder,
                 std::vector<SavedPreset>& presets, std::string& error)
{
  presets.clear();
  std::vector<std::filesystem::path> files;
  if (!files::filesWithExtension(folder, format.extension, files, error))
  {
    return false;
  }
  for (const std::filesystem::path& file : files)
  {
    SavedPreset preset;
    std::string ignored;
    if (readPreset(format, file, preset, ignored))
    {
      presets.push_back(std::move(preset));
    }
  }
  std::sort(presets.begin(), presets.end(), byNameThenFile);
  return true;
}

bool presetPathForName(const Format& format, const std::filesystem::path& folder,
                       std::string_view name, std::filesystem::path& path, std::string& error)
{
  const std::string stem = files::safeFileName(name, kFallbackName);
  const std::string stored = storedName(name);
  for (int i = 0; i <= kMaxNameSuffix; ++i)
  {
    std::string file = stem;
    if (i > 0)
    {
      file += "-" + std::to_string(i);
    }
    file += format.extension;
    const std::filesystem::path candidate = folder / file;
    struct stat status = {};
    if (::stat(candidate.c_str(), &status) != 0)
    {
      path = candidate;
      return true;
    }
    SavedPreset preset;
    std::string ignored;
    if (readPreset(format, candidate, preset, ignored) && preset.name == stored)
    {
      path = candidate;
      return true;
    }
  }
  error = "no free file name for " + std::string(name);
  return false;
}

bool writePreset(const Format& format, const std::filesystem::path& folder, std::string_view name,
                 const std::vector<uint8_t>& state, std::string& error)
{
  std::filesystem::path target;
  if (!presetPathForName(format, folder, name, target, error))
  {
    return false;
  }
  std::string text;
  text.append(format.header).push_back(kLineFeed);
  text.append(kNameKey).push_back(kKeySeparator);
  text.append(storedName(name)).push_back(kLineFeed);
  text.append(kStateKey).push_back(kKeySeparator);
  text.append(toBase64(state)).push_back(kLineFeed);
  return files::replaceFile(target, text, error);
}

} // namespace telmarro::presets
