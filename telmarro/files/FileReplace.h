// Whole-file replacement and deletion with errors in words. A file is replaced by writing a
// temporary file beside it, flushing it to disk, renaming it over the target and flushing the
// folder, so the target holds either its old content or the new one, even after a power loss.
//
// The temporary file is named in one of two ways (TemporaryName):
// - kPartial: target + ".partial", one fixed name, so two rules keep it safe. Whatever entry lies
//   at that name (a stale file, a symbolic link) is removed first and the file is created anew
//   with O_CREAT | O_EXCL | O_NOFOLLOW: a link there is never followed. Writers of one folder are
//   serialised by an exclusive flock on the folder itself, held from removing the stale entry to
//   flushing the folder. Processes and threads alike wait for each other (each writer opens the
//   folder anew), so no two writers share one temporary file. The lock goes with the descriptor,
//   even when a writer dies.
// - kUnique: target + ".tmp-" + a random decimal number, created with O_CREAT | O_EXCL |
//   O_NOFOLLOW, so each write has a file of its own: writers never wait for each other or for a
//   lock on the folder (a caller may hold one of its own), and an entry already at the name is
//   left alone and fails the write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace telmarro::files
{

inline constexpr std::string_view kPartialSuffix = ".partial";
inline constexpr std::string_view kUniqueInfix = ".tmp-";

enum class TemporaryName
{
  kPartial,
  kUnique,
};

// [any-thread] Replaces `target`'s whole content with `content`, creating missing parent folders.
// True when the target now holds exactly the content. On failure `error` becomes
// "could not write " + the target's path, the target keeps its previous content (or stays
// absent) and no temporary file is left behind. With kPartial it blocks while another writer holds
// the folder.
bool replaceFile(const std::filesystem::path& target, std::string_view content, std::string& error,
                 TemporaryName naming = TemporaryName::kPartial);

// [any-thread] Removes `file`. On failure (a missing file included) `error` becomes
// "could not delete " + the file name alone.
bool deleteNamedFile(const std::filesystem::path& file, std::string& error);

} // namespace telmarro::files
