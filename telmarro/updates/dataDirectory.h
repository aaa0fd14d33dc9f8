// Where the maker's plug-ins keep their shared files (the update record and its off switch).
// [any-thread]
#pragma once

#include <filesystem>

namespace telmarro
{

// base / "Telmarro" / "Shared", where base is the user's application data folder. An empty or
// relative base gives an empty path: files there would land in the host's working folder.
// Only builds the path; the folders are created on the first write.
std::filesystem::path dataDirectory(const std::filesystem::path& base);

} // namespace telmarro
