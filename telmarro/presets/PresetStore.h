// The preset store: one small text file per preset in a product's preset folder. A file holds
// three lines, each ended by a line feed: the format's header, "name=" with the preset name (line
// breaks turned into spaces) and "state=" with the payload in Base64. The name inside the file is
// the authority; the file name is only a safe rendering of it.
//
// Every function returns a success flag and writes a short lower-case text into `error` only on
// failure; nothing throws for file-system failures. The store keeps no state and takes no lock of
// its own (file replacement serialises writers of one folder).
#pragma once

#include "telmarro/presets/Format.h"
#include "telmarro/presets/SavedPreset.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace telmarro::presets
{

inline constexpr std::string_view kPresetsFolder = "Presets";
inline constexpr std::string_view kFallbackName = "Preset";
inline constexpr int kMaxNameSuffix = 999;
// A preset's payload is a few hundred bytes; a larger file is refused before it is read.
inline constexpr std::uintmax_t kMaxPresetFileBytes = std::uintmax_t{1} << 20;

// [any-thread] base / format.folder / "Presets". Touches nothing on disk.
std::filesystem::path userPresetDirectory(const Format& format, const std::filesystem::path& base);

// [any-thread] Every readable preset in `folder`, sorted by name (bytewise, unsigned), presets of
// one name by their file's path. Files that are not readable presets are left out. A folder that
// is missing, not a folder or without a readable status lists as empty; one that cannot be opened
// or fails part way gives false with "could not list " + the folder's path.
bool listPresets(const Format& format, const std::filesystem::path& folder,
                 std::vector<SavedPreset>& presets, std::string& error);

// [any-thread] Reads one file. Fails with "not an <displayName> preset: <file name>" when the file
// is missing, not a regular file, empty or its first line is not the header, with
// "the preset file is too large: <file name>" when it holds more than kMaxPresetFileBytes, and
// with "the preset has no readable state: <file name>" when its last "state=" line does not
// decode to at least one byte. On success `error` is untouched; on failure `preset` must not be
// used.
bool readPreset(const Format& format, const std::filesystem::path& file, SavedPreset& preset,
                std::string& error);

// [any-thread] Writes a preset into `folder` (created when missing), replacing whole the file
// that presetPathForName picks for `name`.
bool writePreset(const Format& format, const std::filesystem::path& folder, std::string_view name,
                 const std::vector<uint8_t>& state, std::string& error);

// [any-thread] The file in which the preset `name` lives or would be saved: the safe file name, or
// the first of its "-1" to "-999" variants that is free or already holds this very name (as the
// file stores it, line breaks as spaces). A candidate whose status cannot be read counts as free;
// one that is not a readable preset counts as taken. When all are taken: false with "no free file
// name for " + the name. Writes nothing.
bool presetPathForName(const Format& format, const std::filesystem::path& folder,
                       std::string_view name, std::filesystem::path& path, std::string& error);

} // namespace telmarro::presets
