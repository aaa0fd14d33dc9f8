// A file the host writes (its output audio, its state), at a path the user names. A regular file,
// or a new one, is written under a temporary name of the host's own in the same folder, reached
// through a descriptor of that folder (so that the folder may be renamed meanwhile), and renamed
// over it on commit: it appears whole or not at all, and the temporary is removed on any failure
// and by a signal that ends the host. A FIFO or a character device (a pipe another program reads,
// /dev/null) is written straight into; a symbolic link is followed, and the file it names is
// replaced while the link stays a link. Anything else (a folder, a socket) is refused. "-" is the
// host's standard output, written straight into whatever it is (a pipe, a file, a socket), but
// never a terminal, nor one closed or open for reading only. One thread at a time, except
// removeTemporaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::host
{

class OutputFile
{
public:
  // Who may read a new or replaced file: everyone the umask allows, or its owner alone (0600,
  // whatever the umask and whatever the replaced file allowed).
  enum class Access
  {
    Shared,
    Owner
  };

  // The name that stands for the host's standard output.
  static constexpr const char* kStandardOutput = "-";

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // False with an error text when path names what the host never writes into (a folder, a
  // socket, a block device, links that lead nowhere in the end), or a file whose folder is
  // missing or cannot be written into. Touches nothing, so that a run can be refused before it
  // starts; a path that does not exist yet in a folder one can write into passes.
  static bool check(const std::string& path, std::string& error);

  // True when two targets would put their bytes into one file, each on top of the other: one
  // file that is there (also through links, or standard output's), or one name in one folder
  // for a new file. A character device takes each write as it comes, so it is none. Targets
  // that cannot be looked at are one file when their names are.
  static bool sameFile(const std::string& a, const std::string& b);

  // True when path is written straight into (standard output, a FIFO or a character device),
  // so that opening it early would wait for a reader or send bytes before they are due.
  static bool streams(const std::string& path);

  // Opens the FIFO or device, or creates the temporary file, for target.
  bool open(const std::string& target, std::string& error, Access access = Access::Shared);
  bool isOpen() const { return mFd >= 0; }
  // True when the bytes go straight into a FIFO or a device: nothing can be written again at an
  // earlier offset, and commit renames nothing.
  bool streamed() const { return mStreamed; }
  // True once a write found that the FIFO or pipe has no reader left: it took all it wanted.
  bool readerGone() const { return mReaderGone; }

  // Appends the bytes at the end of what was written.
  bool write(const void* data, size_t size, std::string& error);
  // Overwrites bytes already written, at offset from the start. Not for a streamed file.
  bool writeAt(uint64_t offset, const void* data, size_t size, std::string& error);

  // Flushes and closes; a temporary file is renamed over the target.
  bool commit(std::string& error);
  // Closes, and removes a temporary file.
  void discard();

  // Writes a whole file in one step.
  static bool writeWhole(const std::string& target, const void* data, size_t size,
                         std::string& error, Access access = Access::Shared);

  // Removes every temporary file still open, for a signal handler about to end the process.
  // [any-thread, async-signal-safe]
  static void removeTemporaries();

private:
  bool openStandardOutput(std::string& error);
  bool fail(const char* what, std::string& error);
  void closeFolder();

  int mFd = -1;
  int mFolder = -1; // the folder of the replaced file, while a temporary is open in it
  int mSlot = -1;   // the temporary's entry among those a signal removes, when it has one
  bool mStreamed = false;
  bool mReaderGone = false;
  uint64_t mEnd = 0;      // bytes written so far
  std::string mTarget;    // as the user named it, for error texts
  std::string mName;      // the replaced file's name in mFolder: the target's, or its links' end
  std::string mTemporary; // the temporary's name in mFolder; empty when streamed
};

} // namespace orvane::host
