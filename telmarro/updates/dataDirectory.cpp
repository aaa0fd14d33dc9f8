/*
 * Appends the maker and shared folder names to an absolute base; an empty or relative base yields
 * an empty path.
 */
#include "telmarro/updates/dataDirectory.h"

namespace telmarro
{

namespace
{
constexpr const char* kMakerFolder = "Telmarro";
constexpr const char* kSharedFolder = "Shared";
} // namespace

std::filesystem::path dataDirectory(const std::filesystem::path& base)
{
  if (base.empty() || !base.is_absolute())
    return {};
  return base / kMakerFolder / kSharedFolder;
}

} // namespace telmarro
