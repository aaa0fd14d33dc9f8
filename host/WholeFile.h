// Reads the files the user names on the command line: only regular files are opened (a FIFO or
// a device would block or never end), and a whole-file read stops at a size limit. Error texts
// name the file as given. [any-thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::host
{

class WholeFile
{
public:
  // No file the host reads whole is larger than this, unless its caller says otherwise.
  static constexpr size_t kDefaultMaxBytes = size_t(1) << 20;

  // Opens path for reading when it is a regular file, without blocking on whatever else it is.
  // Returns the descriptor and, when asked, the file's size; or -1 with an error text.
  static int openRegular(const std::string& path, std::string& error, uint64_t* size = nullptr);
  // Reads the whole regular file at path, refusing one of more than maxBytes.
  static bool read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                   size_t maxBytes = kDefaultMaxBytes);
};

} // namespace orvane::host
