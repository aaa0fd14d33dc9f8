/*
 * Builds a safe name in a fixed order. Control and forbidden bytes become kReplacementByte, the
 * name is cut to kMaxSafeNameBytes, and dots and spaces are trimmed from both ends. A reserved
 * device stem then gets kReservedMark appended, and pathForName adds the extension and joins the
 * folder.
 */
#include "telmarro/files/SafeNames.h"

#include "platform/iplug/Utf8.h"

#include <array>

namespace telmarro::files
{
namespace
{

constexpr std::string_view kForbiddenBytes = "\"*/:<>?\\|";
constexpr unsigned char kFirstPrintable = 0x20;
constexpr std::string_view kTrimmedBytes = ". ";
constexpr std::array<std::string_view, 4> kReservedNames = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kReservedNumbered = {"COM", "LPT"};
constexpr std::size_t kNumberedLength = 4;

char asciiUpper(char byte)
{
  return (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : byte;
}

bool isReserved(std::string_view name)
{
  // Only the part before the first dot counts, compared without regard to ASCII case: "aux.x",
  // "Nul" and "com7" are reserved, while "COM0" and "console" are not.
  std::string stem(name.substr(0, name.find('.')));
  for (char& byte : stem)
  {
    byte = asciiUpper(byte);
  }
  for (std::string_view reserved : kReservedNames)
  {
    if (stem == reserved)
    {
      return true;
    }
  }
  if (stem.size() != kNumberedLength || stem.back() < '1' || stem.back() > '9')
  {
    return false;
  }
  const std::string_view prefix = std::string_view(stem).substr(0, kNumberedLength - 1);
  for (std::string_view reserved : kReservedNumbered)
  {
    if (prefix == reserved)
    {
      return true;
    }
  }
  return false;
}

} // namespace

std::string safeFileName(std::string_view name, std::string_view fallback)
{
  std::string safe(name);
  for (char& byte : safe)
  {
    // The unsigned cast keeps bytes of 0x80 and above, which may be negative as char, out of the
    // control test, so UTF-8 text passes unchanged.
    if (static_cast<unsigned char>(byte) < kFirstPrintable ||
        kForbiddenBytes.find(byte) != std::string_view::npos)
    {
      byte = kReplacementByte;
    }
  }
  // Cutting before trimming means a cut that ends on a dot or space is still trimmed afterwards.
  safe.resize(iplug::utf8CutLength(safe, kMaxSafeNameBytes));
  const std::size_t first = safe.find_first_not_of(kTrimmedBytes);
  if (first == std::string::npos)
  {
    // An empty name, or one made only of dots and spaces, takes the fallback, which is still
    // checked for reserved names below.
    safe.assign(fallback);
  }
  else
  {
    // For example, "  a/b. " became "  a-b. " above and becomes "a-b" here.
    safe = safe.substr(first, safe.find_last_not_of(kTrimmedBytes) - first + 1);
  }
  if (isReserved(safe))
  {
    // The mark is appended, not substituted, so "nul" becomes "nul-" and pathForName then adds the
    // extension after that.
    safe.push_back(kReservedMark);
  }
  return safe;
}

std::filesystem::path pathForName(const std::filesystem::path& folder, std::string_view name,
                                  std::string_view extension, std::string_view fallback)
{
  std::string file = safeFileName(name, fallback);
  file.append(extension);
  return folder / file;
}

} // namespace telmarro::files
