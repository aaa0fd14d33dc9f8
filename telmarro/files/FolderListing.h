// Lists the files of one extension directly inside a folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace telmarro::files
{

// [any-thread] Fills `files` with the full paths of the regular files directly in `folder`
// (following symbolic links: a link to a regular file counts, a dangling one or a link to a folder
// does not) whose extension equals `extension` byte for byte, in the order the file system gives.
// A missing folder, one that is not a folder (after following links) and one whose status cannot
// be read are an empty listing. When the folder cannot be opened or its listing fails part way,
// `files` is emptied, `error` becomes "could not list " + the folder's path and the result is
// false.
bool filesWithExtension(const std::filesystem::path& folder, std::string_view extension,
                        std::vector<std::filesystem::path>& files, std::string& error);

} // namespace telmarro::files
