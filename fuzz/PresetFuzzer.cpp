// Fuzzes the preset file reader with any file content. A preset it reads has a name and a state;
// written back and read again it is the same preset.
#include "fuzz/ScratchFolder.h"
#include "telmarro/presets/Base64.h"
#include "telmarro/presets/PresetStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

constexpr telmarro::presets::Format kFormat{".cvnpreset", "Orvane preset 1", "Orvane", "Orvane"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  namespace presets = telmarro::presets;
  const orvane::fuzz::ScratchFolder scratch;
  const std::filesystem::path folder = scratch.path() / "read";
  const std::filesystem::path written = scratch.path() / "written";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "Fuzzed.cvnpreset";
  orvane::fuzz::writeBytes(file, std::string_view(reinterpret_cast<const char*>(data), size));

  presets::SavedPreset preset;
  std::string error;
  if (!presets::readPreset(kFormat, file, preset, error))
  {
    if (error.empty())
      std::abort();
    return 0;
  }
  if (preset.state.empty() || preset.name.empty() || preset.file != file)
    std::abort();

  std::vector<uint8_t> decoded;
  if (!presets::fromBase64(presets::toBase64(preset.state), decoded) || decoded != preset.state)
    std::abort();
  std::string ignored;
  if (!presets::writePreset(kFormat, written, preset.name, preset.state, ignored))
    return 0; // a name the file system cannot take
  std::vector<presets::SavedPreset> listed;
  if (!presets::listPresets(kFormat, written, listed, ignored) || listed.size() != 1 ||
      listed[0].state != preset.state)
    std::abort();
  return 0;
}
