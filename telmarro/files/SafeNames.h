// Turns a free-form display name into a file name that is safe on the usual desktop file systems:
// no separators or characters other systems forbid, at most kMaxSafeNameBytes bytes cut on a UTF-8
// character boundary, no leading or trailing dots or spaces, no reserved device name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace telmarro::files
{

inline constexpr std::size_t kMaxSafeNameBytes = 80;
inline constexpr char kReplacementByte = '-';
inline constexpr char kReservedMark = '-';

// [any-thread] The name made safe, with `extension` appended unchanged, joined to `folder`. A name
// that is empty once cleaned takes `fallback` unchanged. Touches nothing on disk.
std::filesystem::path pathForName(const std::filesystem::path& folder, std::string_view name,
                                  std::string_view extension, std::string_view fallback);

// [any-thread] The safe file name alone (no extension), as pathForName builds it.
std::string safeFileName(std::string_view name, std::string_view fallback);

} // namespace telmarro::files
