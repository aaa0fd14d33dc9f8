// A file the host writes (its output audio, its state), at a path the user names. A regular file,
// or a new one, is written under a temporary name beside it and renamed over it on commit, so it
// appears whole or not at all and the temporary is removed on any failure; a FIFO or a character
// device (a pipe another program reads, /dev/null) is written straight into; a symbolic link is
// followed, and the file it names is replaced while the link stays a link. Anything else (a
// folder, a socket) is refused. "-" is the host's standard output, written straight into
// whatever it is (a pipe, a file, a socket), but never a terminal. One thread at a time.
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

  // False with an error text when path names what the host never writes into: a folder, a
  // socket, a block device, or links that lead nowhere in the end. Touches nothing, so that a
  // run can be refused before it starts; a path that does not exist yet passes.
  static bool check(const std::string& path, std::string& error);

  // Opens the FIFO or device, or creates the temporary file, for target.
  bool open(const std::string& target, std::string& error, Access access = Access::Shared);
  bool isOpen() const { return mFd >= 0; }
  // True when the bytes go straight into a FIFO or a device: nothing can be written again at an
  // earlier offset, and commit renames nothing.
  bool streamed() const { return mStreamed; }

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

private:
  bool openStandardOutput(std::string& error);
  bool fail(const char* what, std::string& error);

  int mFd = -1;
  bool mStreamed = false;
  uint64_t mEnd = 0;      // bytes written so far
  std::string mTarget;    // as the user named it, for error texts
  std::string mReplaced;  // the file the temporary replaces: the target, or what its links name
  std::string mTemporary; // empty when streamed
};

} // namespace orvane::host
