// A preset as read from its file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace telmarro::presets
{

struct SavedPreset
{
  std::string name;           // UTF-8 bytes
  std::vector<uint8_t> state; // the opaque payload; never empty once read
  std::filesystem::path file; // the file it was read from, as the reader was given it
};

} // namespace telmarro::presets
