// A file written whole or not at all: the bytes go to a temporary file beside the target, which
// is renamed over the target on commit and removed on any failure or when dropped uncommitted.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::host
{

class AtomicFile
{
public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Creates the temporary file for target. False with an error text on failure.
  bool open(const std::string& target, std::string& error);
  bool isOpen() const { return mFd >= 0; }

  // Appends the bytes at the end of what was written.
  bool write(const void* data, size_t size, std::string& error);
  // Overwrites bytes already written, at offset from the start.
  bool writeAt(uint64_t offset, const void* data, size_t size, std::string& error);

  // Flushes, closes and renames over the target.
  bool commit(std::string& error);
  // Closes and removes the temporary file.
  void discard();

  // Writes a whole file in one step.
  static bool writeWhole(const std::string& target, const void* data, size_t size,
                         std::string& error);

private:
  bool fail(const char* what, std::string& error);

  int mFd = -1;
  uint64_t mEnd = 0; // bytes written so far
  std::string mTarget;
  std::string mTemporary;
};

} // namespace orvane::host
